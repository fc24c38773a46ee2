#include "process/drive_control.h"

#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/server_meta.h"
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

}  // namespace

Result<json> start_drive(const std::string& name, const std::filesystem::path& folder) {
  Result<std::filesystem::path> docker = drive::ensure_docker_engine();
  if (!docker) return fail(docker.error());

  const core::Millis limit = core::environment().docker.compose_up_limit;
  const drive::ProgramAnswer up = drive::run_limited(drive::compose_call(*docker, folder, {"up", "-d"}, limit));
  if (std::optional<std::string> failure = compose_failure(up, "up", limit)) return fail(*failure);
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
