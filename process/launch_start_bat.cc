#include <system_error>

#include "process/launch_recipes.h"

namespace zelvin::process {

LaunchPlan start_bat_plan(const StartRequest& request) {
  LaunchPlan plan;
  plan.program = "cmd";
  // The script by a path relative to the working folder, which is the server's folder: cmd
  // looks for .\start.bat there and nowhere else (not on PATH), and neither the server's
  // name nor the folders above it reach cmd's command line, where it would expand % and !
  // and act on & ^ ( ).
  const std::string script = ".\\start.bat";
  if (request.show_cmd) {
    plan.args = {"/K", "call", script};
  } else {
    plan.args = {"/C", "call", script};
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
