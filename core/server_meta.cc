/*
 * Reads and writes the JSON record kept in each server folder, with one mutex per folder around
 * each write. An edit holds that mutex from its read to its write, so a second edit of the same
 * folder starts from the first one's result. write_unlocked takes no lock itself: write_meta and
 * edit_meta take it before calling. read_meta takes none either. A failed read comes back as a
 * value naming its cause, which edit_meta passes on and meta_edit_failure_text turns into an
 * answer for the user.
 */
#include "core/server_meta.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/file_io.h"
#include "core/server_paths.h"
#include "platform/path_case.h"
#include "platform/text.h"

namespace zelvin::core {

namespace {

// One lock per server folder, made on first use and kept for the run. Every spelling of
// the folder that names the same one on disk shares its lock.
std::mutex& folder_lock(const std::filesystem::path& server_folder) {
  // The table and its lock are allocated and never freed, so a thread still writing while the
  // process exits finds them intact.
  static std::mutex* table_lock = new std::mutex;
  static auto* table = new std::map<std::filesystem::path, std::unique_ptr<std::mutex>>;
  std::lock_guard guard(*table_lock);
  // "servers/x/../Mc" and "servers/Mc" normalize to the same key. The map owns each mutex through
  // a pointer and no entry is erased, so the reference returned stays valid as other folders are
  // added.
  std::unique_ptr<std::mutex>& lock = (*table)[platform::case_folded(server_folder.lexically_normal())];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

// Under the folder's lock no other write of this process is under way, so a temporary
// file already there is what a write ended mid-way left behind.
Result<void> write_unlocked(const std::filesystem::path& server_folder, const json& value) {
  remove_temporary_siblings(server_folder / META_FILE);
  return write_file_text(server_folder / META_FILE, meta_text(value));
}

}  // namespace

std::string meta_text(const json& value) { return render_pretty(value); }

MetaRead read_meta(const std::filesystem::path& server_folder) {
  FileText file = read_file_text(server_folder / META_FILE);
  if (file.outcome == FileText::Outcome::Missing) return MetaReadFailure{MetaProblem::Missing, file.error};
  if (file.outcome == FileText::Outcome::Failed) return MetaReadFailure{MetaProblem::Unreadable, file.error};
  // Tested before parsing, so text in another encoding counts as Unreadable, not as Invalid JSON.
  if (!platform::is_valid_utf8(file.text)) {
    return MetaReadFailure{MetaProblem::Unreadable, "le contenu n'est pas de l'UTF-8 valide"};
  }
  Result<json> parsed = parse_json(file.text);
  if (!parsed) return MetaReadFailure{MetaProblem::Invalid, parsed.error()};
  return std::move(parsed).value();
}

// The mutex is not recursive: a `body` that calls write_meta or edit_meta for the same folder
// would block on itself.
void with_record_writes_held(const std::filesystem::path& server_folder, const std::function<void()>& body) {
  std::lock_guard guard(folder_lock(server_folder));
  body();
}

Result<void> write_meta(const std::filesystem::path& server_folder, const json& value) {
  std::lock_guard guard(folder_lock(server_folder));
  return write_unlocked(server_folder, value);
}

MetaEditResult edit_meta(const std::filesystem::path& server_folder, const MetaEdit& edit, WhenUnusable when_unusable) {
  std::lock_guard guard(folder_lock(server_folder));
  MetaEditResult result;
  MetaRead read = read_meta(server_folder);
  // With EditNull a failed read falls through, and result.record is still the null it was built
  // with.
  if (auto* failure = std::get_if<MetaReadFailure>(&read)) {
    if (when_unusable == WhenUnusable::Fail) {
      result.status = MetaEditStatus::ReadFailed;
      result.read_failure = std::move(*failure);
      return result;
    }
  } else {
    result.record = std::move(std::get<json>(read));
  }
  // The lock is held here, so `edit` must not write this folder's record by another call. When it
  // returns false, the status stays Unchanged, but changes it made to result.record remain in
  // memory.
  if (!edit(result.record)) return result;
  if (Result<void> written = write_unlocked(server_folder, result.record); !written) {
    result.status = MetaEditStatus::WriteFailed;
    result.write_error = written.error();
    return result;
  }
  result.status = MetaEditStatus::Written;
  return result;
}

void set_server_status(std::string_view name, std::string_view status) {
  // Without this check a name such as ".." would lead the edit out of the servers folder.
  if (!is_plain_folder_name(name)) return;
  (void)edit_meta(server_dir(name), [status](json& record) {
    if (record.is_object()) record["status"] = std::string(status);
    return true;
  });
}

std::optional<std::string> meta_edit_failure_text(const MetaEditResult& edited, std::string_view name) {
  switch (edited.status) {
    case MetaEditStatus::ReadFailed:
      if (edited.read_failure.problem == MetaProblem::Invalid) return "Erreur lecture meta: " + edited.read_failure.detail;
      return server_not_found_text(name);
    case MetaEditStatus::WriteFailed:
      return "Erreur écriture meta: " + edited.write_error;
    case MetaEditStatus::Written:
    case MetaEditStatus::Unchanged:
      break;
  }
  return std::nullopt;
}

bool is_identity_key(std::string_view key) {
  return key == "name" || key == "game" || key == "status" || key == "created_at";
}

}  // namespace zelvin::core
