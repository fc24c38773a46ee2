#pragma once
// The server record zelvin.json. Every write of it goes through this file: within the
// process, read-modify-write of one server's record is serialized, and the new text is
// written to a temporary file in the same folder and renamed over the record, so a crash
// never leaves a torn record and two edits never lose each other's keys.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::core {

inline constexpr const char* META_FILE = "zelvin.json";

// The parsed record of a server folder; the error text says why it can't be had.
enum class MetaProblem { Missing, Unreadable, Invalid };
struct MetaReadFailure {
  MetaProblem problem;
  std::string detail;  // the system's or the JSON reader's description
};
std::variant<json, MetaReadFailure> read_meta(const std::filesystem::path& server_folder);

// Writes `value` as the whole record (the zelvin.json file form), atomically.
Result<void> write_meta(const std::filesystem::path& server_folder, const json& value);

// Reads the record, lets `edit` change it, and writes it back, all under the folder's
// lock. `edit` returns false to write nothing. A record that is missing, unreadable or
// invalid is handed to `on_failure`'s caller as the failure and nothing is written.
using MetaEdit = std::function<bool(json& record)>;
std::variant<std::monostate, MetaReadFailure, Error> edit_meta(const std::filesystem::path& server_folder,
                                                               const MetaEdit& edit);

// Sets only `status` in a server's record; a missing or invalid record is left alone, a
// record that is valid JSON but no object is rewritten unchanged, a failed write ignored.
void set_server_status(std::string_view name, std::string_view status);

}  // namespace zelvin::core
