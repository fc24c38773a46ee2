#include "core/environment.h"
#include "minecraft/launch_plan.h"
#include "process/launch_recipes.h"

namespace zelvin::process {

// Java run directly with the server's runtime and memory options. Minecraft saves its world
// on "stop", which takes longer than the other games get.
Result<LaunchPlan> launch_minecraft(const StartRequest& request) {
  auto launch =
      minecraft::java_command(request.folder, request.name, request.version, request.server_type, request.ram);
  if (!launch) return fail(launch.error());
  LaunchPlan plan;
  plan.program = std::move(launch->program);
  plan.args = std::move(launch->args);
  plan.stop_grace = core::environment().waits.minecraft_stop_grace;
  return plan;
}

}  // namespace zelvin::process
