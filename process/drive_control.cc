#include "process/drive_control.h"

#include "process/launch_recipes.h"

namespace zelvin::process {

Result<json> start_drive(const std::string&, const std::filesystem::path&) {
  return fail(launch_unavailable_text(core::Game::drive));
}

std::optional<Result<json>> stop_drive(const std::string&, const std::filesystem::path&) { return std::nullopt; }

Result<json> drive_logs(const std::string&, const std::filesystem::path&) {
  return fail(launch_unavailable_text(core::Game::drive));
}

}  // namespace zelvin::process
