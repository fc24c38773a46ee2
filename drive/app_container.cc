#include "drive/app_container.h"

#include "drive/compose_project.h"
#include "drive/docker_exe.h"
#include "platform/text.h"

namespace zelvin::drive {

bool nextcloud_app_running(const std::filesystem::path& server_folder) {
  auto docker = find_docker_exe();
  if (!docker) return false;

  const ProgramAnswer ps =
      run_limited(compose_call(*docker, server_folder, {"ps", "--status", "running", "--format", "{{.Name}}", "app"},
                               core::environment().docker.query_limit));
  // The exit status is not looked at: a failing docker that prints nothing is "not running".
  return ps.finished() && !platform::trim_unicode(ps.output).empty();
}

}  // namespace zelvin::drive
