#include <variant>

#include "core/environment.h"
#include "core/game.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/drive_control.h"
#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::process {

Result<json> get_server_logs(const std::string& name) {
  if (!core::is_plain_folder_name(name)) return json::array();
  init_registries();

  const std::filesystem::path folder = core::server_dir(name);
  core::MetaRead read = core::read_meta(folder);
  if (const json* meta = std::get_if<json>(&read); meta && core::is_drive(core::record_game(*meta))) {
    return drive_logs(name, folder);
  }

  std::optional<ServerConsole> share = server_console(name);
  if (!share) return json::array();

  // The cursor is read and advanced under the buffer's lock, so two readers never hand out
  // the same line. A cursor of a newer start means this run is already replaced.
  std::vector<std::string> lines;
  bool read_to_end = false;
  {
    ConsoleBuffer::Locked held = share->console->lock();
    const LogCursor cursor = log_cursor(name);
    if (cursor.start != share->start) return json::array();
    lines = held.lines_from(cursor.next_line);
    if (!lines.empty()) set_log_cursor(name, LogCursor{share->start, held.end()});
    read_to_end = share->ended && !held.fed();
  }
  // An ended run is kept until its last lines have been handed over.
  if (read_to_end) forget_ended_console(name, share->start);
  json answer = json::array();
  for (std::string& line : lines) answer.push_back(std::move(line));
  return answer;
}

Result<json> send_console_command(const std::string& name, const std::string& command) {
  const std::string not_started = "Serveur \"" + name + "\" non démarré.";
  if (!core::is_plain_folder_name(name)) return fail(not_started);
  init_registries();

  std::optional<RunningServer> entry = find_running_server(name);
  if (!entry) return fail(not_started);
  if (!entry->input) return fail("stdin indisponible.");
  ConsoleInput::WriteResult written =
      entry->input->write(command + "\n", core::environment().waits.console_write_limit);
  switch (written.outcome) {
    case ConsoleInput::Outcome::Written:
      return json("ok");
    case ConsoleInput::Outcome::Closed:
      return fail(not_started);
    case ConsoleInput::Outcome::Failed:
      break;
  }
  return fail("Erreur écriture commande: " + written.error);
}

}  // namespace zelvin::process
