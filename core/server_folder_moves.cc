#include "core/server_folder_moves.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/cut_points.h"
#include "core/file_io.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "platform/utf8_path.h"

namespace zelvin::core {
namespace fs = std::filesystem;

namespace {

// Two dots in a row: a name that neither a creation nor a rename gives a server.
constexpr std::string_view SET_ASIDE_PREFIX = ".zelvin-deleted..";
constexpr std::size_t RANDOM_DIGITS = 16;

fs::path set_aside_path() {
  std::string name(SET_ASIDE_PREFIX);
  name += random_name_part();
  return servers_dir() / platform::utf8_path(name);
}

// Entry by entry, so that a test can cut the removal between two of them.
void remove_tree(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {  // a link goes, not what it leads to
    fs::remove(folder, ec);
    return;
  }
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) {
    std::error_code ignored;
    fs::remove_all(entry, ignored);
    reach(CutPoint::entry_removed);
  }
  fs::remove_all(folder, ec);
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

Result<void> delete_server_folder(const fs::path& folder) {
  const fs::path aside = set_aside_path();
  if (std::error_code ec = move_server_folder(folder, aside)) return fail(ec.message());
  remove_tree(aside);
  return {};
}

bool is_set_aside(const fs::path& folder) {
  const std::string name = platform::path_utf8(folder.filename());
  if (name.size() != SET_ASIDE_PREFIX.size() + RANDOM_DIGITS || !name.starts_with(SET_ASIDE_PREFIX)) return false;
  return name.find_first_not_of("0123456789abcdef", SET_ASIDE_PREFIX.size()) == std::string::npos;
}

void remove_set_aside_folders() {
  std::error_code ec;
  std::vector<fs::path> aside;
  for (fs::directory_iterator it(servers_dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (is_set_aside(it->path())) aside.push_back(it->path());
  }
  for (const fs::path& folder : aside) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace zelvin::core
