#pragma once
// Whether the drive's web service runs.

#include <filesystem>

namespace zelvin::drive {

// True when Docker reports at least one running container for the compose project in
// `server_folder`. Docker missing, failing or printing nothing counts as not running.
bool nextcloud_app_running(const std::filesystem::path& server_folder);

}  // namespace zelvin::drive
