#include <system_error>

#include "core/server_paths.h"
#include "process/launch_recipes.h"

namespace zelvin::process {

LaunchPlan start_bat_plan(const StartRequest& request) {
  LaunchPlan plan;
  plan.program = "cmd";
  // The script by its full path: a bare name is looked for in the current folder only while
  // cmd searches there (not with NoDefaultCurrentDirectoryInExePath), and then another
  // start.bat on PATH would run. "call" comes first in both forms, so that cmd takes the
  // quoted path whole also when the name holds & or parentheses.
  const std::string script = core::path_text(request.folder / "start.bat");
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
