#pragma once
// The server record zelvin.json. Every write of it goes through this file: within the
// process, read-modify-write of one server's record is serialized, and the new text is
// written to a temporary file in the same folder and renamed over the record, so a crash
// never leaves a torn record and two edits never lose each other's keys.

#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::core {

inline constexpr const char* META_FILE = "zelvin.json";

// Why a record can't be had.
enum class MetaProblem {
  Missing,     // no folder or no zelvin.json
  Unreadable,  // there but can't be read (access refused, a folder, not UTF-8...)
  Invalid,     // read, but not JSON
};
struct MetaReadFailure {
  MetaProblem problem;
  std::string detail;  // the system's or the JSON reader's description
};

// The parsed record of a server folder (any JSON value), or why it can't be had.
using MetaRead = std::variant<json, MetaReadFailure>;
MetaRead read_meta(const std::filesystem::path& server_folder);

// The text written for `value`: the zelvin.json file form.
std::string meta_text(const json& value);

// Runs `body` under the folder's lock: no record write of this process is under way in the
// folder meanwhile.
void with_record_writes_held(const std::filesystem::path& server_folder, const std::function<void()>& body);

// Writes `value` as the whole record, atomically, under the folder's lock. The folder is
// not created. The error is the system's description.
Result<void> write_meta(const std::filesystem::path& server_folder, const json& value);

// Reads the record, lets `edit` change it, and writes it back, all under the folder's lock.
// `edit` returns false to write nothing. By default a record that can't be had is not
// handed to `edit` and nothing is written; with EditNull `edit` gets null in its place
// (and may replace it by a whole new record).
using MetaEdit = std::function<bool(json& record)>;
enum class WhenUnusable { Fail, EditNull };

enum class MetaEditStatus { Written, Unchanged, ReadFailed, WriteFailed };
struct MetaEditResult {
  MetaEditStatus status = MetaEditStatus::Unchanged;
  json record;                   // the record after the edit (all but ReadFailed)
  MetaReadFailure read_failure;  // ReadFailed
  std::string write_error;       // WriteFailed: the system's description
};
MetaEditResult edit_meta(const std::filesystem::path& server_folder, const MetaEdit& edit,
                         WhenUnusable when_unusable = WhenUnusable::Fail);

// The answer when an edit of the named server's record failed: "Erreur lecture meta: {}" for
// a record that isn't valid, the missing-server text for one that can't be had, "Erreur
// écriture meta: {}" for a failed write; nothing when the edit was written or left unchanged.
std::optional<std::string> meta_edit_failure_text(const MetaEditResult& edited, std::string_view name);

// The keys that say which server a record is and where it stands (name, game, status,
// created_at): an edit coming from the page never changes them.
bool is_identity_key(std::string_view key);

// Sets only `status` in a server's record; a missing or invalid record is left alone, a
// record that is valid JSON but no object is rewritten unchanged, a failed write ignored.
// Never creates a file or a folder. The name is checked like every server name.
void set_server_status(std::string_view name, std::string_view status);

}  // namespace zelvin::core
