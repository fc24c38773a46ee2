#pragma once
// The drive's branches of start, stop and logs: its containers run without a process of
// ours, so it never enters the registry.

#include <filesystem>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::process {

Result<json> start_drive(const std::string& name, const std::filesystem::path& folder);
// The drive's own stop, or nothing when it is stopped as any server that isn't running is.
std::optional<Result<json>> stop_drive(const std::string& name, const std::filesystem::path& folder);
Result<json> drive_logs(const std::string& name, const std::filesystem::path& folder);

}  // namespace zelvin::process
