#pragma once
// install_progress.json: {"msg","step","ts"} in compact JSON, written by the long installs.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::core {

inline constexpr const char* PROGRESS_FILE = "install_progress.json";

// Writes the record with the current time into the folder; the folder is not created and
// every failure is ignored.
void write_install_progress(const std::filesystem::path& server_folder, std::uint8_t step, const std::string& msg);

// The command: the record as it stands; null when there is none, when the file can't be
// opened or the name designates no server folder; parse_json's text when it is not JSON
// (a file that is not UTF-8 reads as empty).
Result<json> get_install_progress(const std::string& name);

}  // namespace zelvin::core
