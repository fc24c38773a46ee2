// remove_download_leftovers: the temporary files of downloads that an earlier run of
// Zelvin didn't live to finish.

#include <string_view>
#include <system_error>
#include <vector>

#include "core/download_target.h"
#include "core/http.h"
#include "core/server_paths.h"
#include "platform/utf8_path.h"

namespace zelvin::core {
namespace fs = std::filesystem;

namespace {

// ".<name>.<16 hex digits>.tmp", as temporary_sibling names them.
bool is_download_temporary_name(std::string_view name) {
  constexpr std::string_view suffix = ".tmp";
  constexpr std::size_t digits = 16;
  if (name.size() < 2 + 1 + digits + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix)) return false;
  const std::size_t digits_at = name.size() - suffix.size() - digits;
  if (name[digits_at - 1] != '.') return false;
  return name.substr(digits_at, digits).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The entries of `folder` that are themselves (not links) of the kind asked for.
std::vector<fs::path> entries_in(const fs::path& folder, bool (*wanted)(const fs::directory_entry&)) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored) && wanted(*it)) found.push_back(it->path());
  }
  return found;
}

bool is_folder(const fs::directory_entry& entry) {
  std::error_code ignored;
  return entry.is_directory(ignored);
}

bool is_leftover(const fs::directory_entry& entry) {
  std::error_code ignored;
  return entry.is_regular_file(ignored) && is_download_temporary_name(platform::path_utf8(entry.path().filename()));
}

}  // namespace

void remove_download_leftovers() {
  // Where downloads land: the root (the runtime installers), the folders under it
  // (SteamCMD, Java, the tunnel agent) and the server folders.
  std::vector<fs::path> folders = {root_dir()};
  for (const fs::path& folder : entries_in(root_dir(), is_folder)) {
    if (folder.filename() != servers_dir().filename()) folders.push_back(folder);
  }
  for (const fs::path& folder : entries_in(servers_dir(), is_folder)) folders.push_back(folder);

  std::vector<fs::path> leftovers;
  for (const fs::path& folder : folders) {
    for (fs::path& file : entries_in(folder, is_leftover)) leftovers.push_back(std::move(file));
  }
  with_held_temporaries([&](const std::set<fs::path>& held) {
    for (const fs::path& file : leftovers) {
      std::error_code ignored;
      if (!held.contains(file.filename())) fs::remove(file, ignored);
    }
  });
}

}  // namespace zelvin::core
