#include "drive/app_container.h"

#include "core/server_paths.h"
#include "drive/docker_exe.h"
#include "platform/process.h"
#include "platform/text.h"

namespace zelvin::drive {

bool nextcloud_app_running(const std::filesystem::path& server_folder) {
  auto docker = find_docker_exe();
  if (!docker) return false;

  platform::ProcessRequest request;
  request.program = core::path_text(*docker);
  request.args = {"compose", "ps", "--status", "running", "--format", "{{.Name}}"};
  request.working_dir = server_folder;
  auto run = platform::run_to_completion(request);
  if (!run) return false;

  // The exit status is not looked at: a failing docker that prints nothing is "not running".
  const std::string out = platform::decode_utf8_lossy(run->stdout_text);
  return !platform::trim_unicode(out).empty();
}

}  // namespace zelvin::drive
