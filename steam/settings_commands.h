#pragma once
// The Options tab's commands for ARK and Palworld servers. The settings live in the
// server's record; a save merges the page's settings into it and rebuilds the game's files
// and start.bat from the merged record, so the files and the next start agree.

#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

// The server's whole record, or null when it has none (or it is not JSON).
json get_ark_settings(const std::string& name);
json get_palworld_settings(const std::string& name);

// "ok". The page's `name`, `game`, `status` and `created_at` never reach the record.
Result<std::string> update_ark_settings(const std::string& name, const json& config);
Result<std::string> update_palworld_settings(const std::string& name, const json& config);

}  // namespace zelvin::steam
