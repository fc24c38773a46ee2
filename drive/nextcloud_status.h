#pragma once
// The command get_nextcloud_status.

#include <string>

#include "core/json_text.h"

namespace zelvin::drive {

// {app_running, docker_present, docker_running, port}: each asked only when the one before
// it holds. A name that designates no server folder has no running app. Never fails.
json get_nextcloud_status(const std::string& name);

}  // namespace zelvin::drive
