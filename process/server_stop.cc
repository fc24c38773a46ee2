#include <variant>

#include "core/environment.h"
#include "core/game.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/drive_control.h"
#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::process {

namespace {

bool is_drive_record(const core::MetaRead& read) {
  const json* meta = std::get_if<json>(&read);
  return meta != nullptr && core::is_drive(core::record_game(*meta));
}

}  // namespace

std::string stop_under_way_text(const std::string& name) {
  return "Le serveur \"" + name + "\" est en train de s'arrêter. Réessaie dans quelques secondes.";
}

Result<json> stop_server(const std::string& name) {
  const json stopped = "Serveur \"" + name + "\" arrêté.";
  if (!core::is_plain_folder_name(name)) return stopped;
  init_registries();

  const std::filesystem::path folder = core::server_dir(name);
  if (is_drive_record(core::read_meta(folder))) return stop_drive(name, folder);

  // With a stop of the server under way already, begin_stop waits for it to end.
  if (std::optional<RunningServer> entry = begin_stop(name)) {
    const bool asked = entry->input != nullptr;
    if (entry->input) entry->input->write_and_close("stop\n", core::environment().waits.console_write_limit);
    entry->input.reset();
    entry->console.reset();
    // The server gets its grace to end by itself; whatever is left of the tree it started
    // is ended then, also what outlives a server that did end. One that could not be asked
    // (a visible console has no input) has nothing to save first: it gets the short pause.
    const core::Millis wait = asked ? entry->stop_grace : core::environment().waits.unasked_stop_pause;
    (void)entry->process->wait_for_end(wait);
    entry->process->end_tree();
    // It counts as stopping until its end is seen (a tree just ended goes at once).
    (void)entry->process->wait_for_end(wait);
    end_stop(name, entry->start);
  }
  write_offline_unless_held(name);
  return stopped;
}

}  // namespace zelvin::process
