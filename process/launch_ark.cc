#include "process/launch_recipes.h"

namespace zelvin::process {

// start.bat rebuilt from the settings at every start, the background variant followed
// through its log file; comes with the SteamCMD servers.
Result<LaunchPlan> launch_ark(const StartRequest&) { return fail(launch_unavailable_text("ARK")); }

}  // namespace zelvin::process
