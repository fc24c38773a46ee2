#include "core/server_folder_moves.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/cut_points.h"
#include "core/file_io.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "platform/text.h"
#include "platform/utf8_path.h"

namespace zelvin::core {
namespace fs = std::filesystem;

namespace {

// Two dots in a row: names that neither a creation nor a rename gives a server. The server's
// name follows the random digits after one dot, so that what is left can go back under it.
constexpr std::string_view DELETED_PREFIX = ".zelvin-deleted..";
constexpr std::string_view CREATED_PREFIX = ".zelvin-created..";
constexpr std::size_t RANDOM_DIGITS = 16;
constexpr std::size_t PREFIX_SIZE = 17;
static_assert(DELETED_PREFIX.size() == PREFIX_SIZE && CREATED_PREFIX.size() == PREFIX_SIZE);
// The longest folder name the file systems take, in the units of the system's paths.
constexpr std::size_t LONGEST_NAME = 255;
// The name given to what is left of a folder whose server's name can't be known.
constexpr const char* UNKNOWN_NAME = "Serveur";
// How many numeric suffixes a folder put back tries when its name has been taken.
constexpr int SUFFIXES_TRIED = 100;

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Where `folder` goes when set aside with `prefix`: beside it, under a random name that
// carries the server's name when the whole fits in a folder name.
fs::path set_aside_path(std::string_view prefix, const fs::path& folder) {
  std::string name(prefix);
  name += random_name_part();
  const fs::path plain = folder.parent_path() / platform::utf8_path(name);
  const fs::path named = platform::utf8_path(name + "." + path_text(folder.filename()));
  if (named.native().size() > LONGEST_NAME) return plain;
  return folder.parent_path() / named;
}

// The server's name that a folder set aside carries, if any.
std::optional<std::string> carried_name(const std::string& aside) {
  const std::size_t named_at = PREFIX_SIZE + RANDOM_DIGITS + 1;
  if (aside.size() <= named_at || aside[named_at - 1] != '.') return std::nullopt;
  return aside.substr(named_at);
}

// The name under which what is left of a folder set aside goes back: the one it carries,
// else its record's, else a name of its own.
std::string server_name_of(const fs::path& aside) {
  const std::optional<std::string> carried = carried_name(path_text(aside.filename()));
  if (carried && is_plain_folder_name(*carried)) return *carried;
  const MetaRead read = read_meta(aside);
  if (const json* record = std::get_if<json>(&read); record != nullptr && record->is_object()) {
    auto name = record->find("name");
    if (name != record->end() && name->is_string() && is_plain_folder_name(name->get_ref<const std::string&>())) {
      return name->get<std::string>();
    }
  }
  return UNKNOWN_NAME;
}

// Removes `folder` with all it holds, entry by entry (so that a test can cut the removal
// between two of them), its record last: it goes only once all else has gone, so whatever
// is left keeps the record that lists it. The first failure, if any.
std::error_code remove_tree(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {  // a link goes, not what it leads to
    fs::remove(folder, ec);
    return ec;
  }
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return ec;
  std::stable_partition(entries.begin(), entries.end(), [](const fs::path& entry) { return entry.filename() != META_FILE; });
  std::error_code first_failure;
  for (const fs::path& entry : entries) {
    if (first_failure && entry.filename() == META_FILE) break;
    std::error_code removed;
    fs::remove_all(entry, removed);
    if (removed && !first_failure) first_failure = removed;
    reach(CutPoint::entry_removed);
  }
  if (first_failure) return first_failure;
  fs::remove(folder, ec);
  return ec;
}

// `name` followed by `suffix`, as a folder name: the end of `name` is cut, whole characters
// at a time, where the whole would be longer than a folder name may be.
fs::path folder_name(const std::string& name, const std::string& suffix) {
  for (std::size_t bytes = name.size();; --bytes) {
    const fs::path whole = platform::utf8_path(std::string(platform::utf8_prefix(name, bytes)) + suffix);
    if (whole.native().size() <= LONGEST_NAME || bytes == 0) return whole;
  }
}

// Moves a folder set aside back under `name`, or under the first free of "name-2",
// "name-3"... when that has been taken.
std::error_code put_back(const fs::path& aside, const std::string& name) {
  std::error_code last = std::make_error_code(std::errc::file_exists);
  for (int n = 1; n <= SUFFIXES_TRIED; ++n) {
    // Appended, not "-" + text: GCC 12 warns of an overlapping copy there (-Wrestrict) when optimising.
    std::string suffix;
    if (n > 1) suffix.append("-").append(std::to_string(n));
    const fs::path to = aside.parent_path() / folder_name(name, suffix);
    if (something_at(to)) continue;
    last = move_server_folder(aside, to);
    if (!last || !something_at(to)) return last;
  }
  return last;
}

// Writes the first record in a folder just made, or removes the folder: without its record
// it would hold the name for good, neither listed nor to be created again.
Result<void> write_first_record(const fs::path& folder, const json& first_record) {
  Result<void> written = write_meta(folder, first_record);
  if (!written) (void)remove_tree(folder);
  return written;
}

}  // namespace

std::error_code move_server_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Not beside a record write (a server's end writes its status): Windows refuses to move
  // a folder with a file open in it, and a write after the move finds no record to change.
  with_record_writes_held(from, [&] { fs::rename(from, to, ec); });
  if (!ec) reach(CutPoint::folder_moved);
  return ec;
}

Result<void> create_server_folder(const fs::path& folder, const json& first_record) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return fail(ec.message());
  const fs::path aside = set_aside_path(CREATED_PREFIX, folder);
  if (fs::create_directory(aside, ec)) {
    if (Result<void> written = write_first_record(aside, first_record); !written) return written;
    if (!move_server_folder(aside, folder)) return {};
    (void)remove_tree(aside);
  }
  // A folder that can't be made or moved aside (on Windows, a program may hold the new
  // record open for a moment): the folder is made under its name and the record written
  // in it, unless something came under that name meanwhile.
  if (something_at(folder)) return fail(std::make_error_code(std::errc::file_exists).message());
  fs::create_directory(folder, ec);
  if (ec) return fail(ec.message());
  return write_first_record(folder, first_record);
}

Result<void> delete_server_folder(const fs::path& folder) {
  const fs::path aside = set_aside_path(DELETED_PREFIX, folder);
  if (std::error_code ec = move_server_folder(folder, aside)) return fail(ec.message());
  if (std::error_code removed = remove_tree(aside)) {
    // Kept aside when it can't go back: the next start-up tries again.
    (void)put_back(aside, path_text(folder.filename()));
    return fail(removed.message());
  }
  return {};
}

bool is_set_aside(const fs::path& folder) {
  const std::string name = path_text(folder.filename());
  if (name.size() < PREFIX_SIZE + RANDOM_DIGITS) return false;
  if (!name.starts_with(DELETED_PREFIX) && !name.starts_with(CREATED_PREFIX)) return false;
  const std::string_view digits = std::string_view(name).substr(PREFIX_SIZE, RANDOM_DIGITS);
  if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  return name.size() == PREFIX_SIZE + RANDOM_DIGITS || carried_name(name).has_value();
}

void remove_set_aside_folders() {
  std::error_code ec;
  std::vector<fs::path> aside;
  for (fs::directory_iterator it(servers_dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (is_set_aside(it->path())) aside.push_back(it->path());
  }
  for (const fs::path& folder : aside) {
    const std::string name = server_name_of(folder);  // before the removal takes the record
    if (remove_tree(folder)) (void)put_back(folder, name);
  }
}

}  // namespace zelvin::core
