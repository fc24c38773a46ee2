#include "process/launch_recipes.h"

namespace zelvin::process {

Result<LaunchPlan> launch_ark(const StartRequest&) { return fail(launch_unavailable_text(core::Game::ark)); }

}  // namespace zelvin::process
