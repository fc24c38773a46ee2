#pragma once
// The drive's install: Docker Desktop checked and its engine started, the compose file and
// the data and db folders written, the containers brought up.

#include <filesystem>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::drive {

// Reads `admin_user` ("admin"), `admin_password` (the default administrator password) and
// `name` ("ZelvinDrive") from the creation config; a key that isn't a text takes its
// default. Reports its stages in install_progress.json (removed once the drive is ready)
// and leaves the containers running. Values that the compose file can't hold and a second
// drive are refused before anything is written or downloaded.
Result<void> install_nextcloud(const json& config, const std::filesystem::path& folder);

}  // namespace zelvin::drive
