#pragma once
// Whether the drive's web service runs.

#include <filesystem>

namespace zelvin::drive {

// True when Docker reports a running container of the `app` service (Nextcloud itself: the
// database running alone is not a working drive) in the compose project of the drive in
// `server_folder`. Docker missing, failing, not answering in time or printing nothing
// counts as not running.
bool nextcloud_app_running(const std::filesystem::path& server_folder);

}  // namespace zelvin::drive
