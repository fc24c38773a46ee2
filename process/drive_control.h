#pragma once
// The drive's branches of start, stop and logs: its containers run without a process of
// ours, so it never enters the registry; its status is written directly.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::process {

// What a start answers when the server's folder is being deleted or moved, or has gone;
// nothing while it is still the server's.
using FolderGoneCheck = std::function<std::optional<std::string>()>;

// Brings the containers up once the Docker engine answers (starting it when it is down).
// Once they are up, `folder_gone` is asked: when the folder went meanwhile, they go down
// again and the start answers its text.
Result<json> start_drive(const std::string& name, const std::filesystem::path& folder,
                         const FolderGoneCheck& folder_gone);
// Stops the containers. Without docker.exe there is nothing to stop: "offline" all the same.
Result<json> stop_drive(const std::string& name, const std::filesystem::path& folder);
// The lines of the app service's recent log that earlier calls have not handed over, each
// at most MAX_CONSOLE_LINE_BYTES long (a game console's cap; the rest of a longer line is
// dropped).
Result<json> drive_logs(const std::string& name, const std::filesystem::path& folder);

}  // namespace zelvin::process
