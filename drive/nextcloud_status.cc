#include "drive/nextcloud_status.h"

#include "core/environment.h"
#include "core/server_paths.h"
#include "drive/app_container.h"
#include "drive/docker_engine.h"

namespace zelvin::drive {

json get_nextcloud_status(const std::string& name) {
  const Result<std::filesystem::path> folder = core::server_folder(name);
  const bool present = docker_desktop_installed();
  const bool engine = present && docker_engine_running();
  const bool app = engine && folder.ok() && nextcloud_app_running(*folder);
  return json{{"app_running", app},
              {"docker_present", present},
              {"docker_running", engine},
              {"port", core::environment().ports.drive_web}};
}

}  // namespace zelvin::drive
