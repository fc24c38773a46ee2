#include <system_error>

#include "process/launch_recipes.h"

namespace zelvin::process {

LaunchPlan start_bat_plan(const StartRequest& request) {
  LaunchPlan plan;
  plan.program = "cmd";
  if (request.show_cmd) {
    plan.args = {"/K", "start.bat"};
  } else {
    plan.args = {"/C", "call", "start.bat"};
  }
  plan.stop_grace = core::environment().waits.stop_grace;
  return plan;
}

Result<LaunchPlan> launch_start_bat(const StartRequest& request) {
  std::error_code error;
  if (!std::filesystem::exists(request.folder / "start.bat", error)) {
    return fail("start.bat manquant pour \"" + request.name + "\".");
  }
  return start_bat_plan(request);
}

}  // namespace zelvin::process
