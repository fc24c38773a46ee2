#include "process/drive_control.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/environment.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/app_log.h"
#include "drive/compose_project.h"
#include "drive/delivered_log.h"
#include "drive/docker_engine.h"
#include "drive/docker_exe.h"
#include "drive/limited_run.h"
#include "platform/text.h"
#include "process/console_buffer.h"

namespace zelvin::process {
namespace {

// A compose command's failure in the drive's wording ("docker compose up ..."), or nothing.
std::optional<std::string> compose_failure(const drive::ProgramAnswer& answer, const std::string& command,
                                           core::Millis limit) {
  switch (answer.outcome) {
    case drive::ProgramAnswer::Outcome::not_started:
      return "Erreur docker compose " + command + ": " + answer.error;
    case drive::ProgramAnswer::Outcome::timed_out:
      return drive::no_answer_text("docker compose " + command, limit);
    case drive::ProgramAnswer::Outcome::finished:
      break;
  }
  if (answer.exit_code != 0) {
    return "docker compose " + command + " a échoué (code " + std::to_string(answer.exit_code) + ").";
  }
  return std::nullopt;
}

// What each drive's page has received of its log, for as long as the program runs.
drive::DeliveredLog& delivered_log() {
  static drive::DeliveredLog* log = new drive::DeliveredLog;
  return *log;
}

// Stops what a start brought up. When the folder is gone, the project read before the start
// names the containers, from the servers' folder; a drive recorded without its project is
// named by its folder, and with the folder gone nothing names it any more.
void stop_brought_up(const std::filesystem::path& docker, const std::filesystem::path& folder,
                     const std::optional<std::string>& project) {
  const core::Millis limit = core::environment().docker.compose_stop_limit;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    (void)drive::run_limited(drive::compose_call(docker, folder, {"stop"}, limit));
  } else if (project) {
    (void)drive::run_limited(
        drive::ProgramCall{core::path_text(docker), {"compose", "-p", *project, "stop"}, folder.parent_path(), {}, limit});
  }
}

}  // namespace

Result<json> start_drive(const std::string& name, const std::filesystem::path& folder,
                         const FolderGoneCheck& folder_gone) {
  Result<std::filesystem::path> docker = drive::ensure_docker_engine();
  if (!docker) return fail(docker.error());

  const std::optional<std::string> project = drive::recorded_compose_project(folder);
  const core::Millis limit = core::environment().docker.compose_up_limit;
  const drive::ProgramAnswer up = drive::run_limited(drive::compose_call(*docker, folder, {"up", "-d"}, limit));
  if (std::optional<std::string> failure = compose_failure(up, "up", limit)) return fail(*failure);
  // A deletion or rename that began while the containers came up found them not yet up.
  if (std::optional<std::string> gone = folder_gone()) {
    stop_brought_up(*docker, folder, project);
    return fail(*gone);
  }
  core::set_server_status(name, "online");
  return json("Serveur \"" + name + "\" (Nextcloud) démarré via Docker.");
}

Result<json> stop_drive(const std::string& name, const std::filesystem::path& folder) {
  if (const auto docker = drive::find_docker_exe()) {
    const core::Millis limit = core::environment().docker.compose_stop_limit;
    const drive::ProgramAnswer stop = drive::run_limited(drive::compose_call(*docker, folder, {"stop"}, limit));
    if (std::optional<std::string> failure = compose_failure(stop, "stop", limit)) return fail(*failure);
  }
  core::set_server_status(name, "offline");
  return json("Serveur \"" + name + "\" (Nextcloud) arrêté.");
}

Result<json> drive_logs(const std::string& name, const std::filesystem::path& folder) {
  const auto docker = drive::find_docker_exe();
  if (!docker) return json::array();
  Result<std::vector<drive::AppLogLine>> window = drive::recent_app_log(*docker, folder);
  if (!window) return fail(window.error());
  // A game console's line cap, also on the stamped form kept to tell lines apart.
  for (drive::AppLogLine& line : *window) {
    line.stamped = std::string(platform::utf8_prefix(line.stamped, MAX_CONSOLE_LINE_BYTES));
    line.shown = std::string(platform::utf8_prefix(line.shown, MAX_CONSOLE_LINE_BYTES));
  }
  return json(delivered_log().take_new(name, std::move(*window)));
}

}  // namespace zelvin::process
