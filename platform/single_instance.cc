#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/path_case.h"
#include "platform/single_instance.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// The most links followed in one path: more is a loop, and the rest is taken as it is spelt.
constexpr int MAX_LINKS = 40;

// `full` (absolute) with "." and ".." taken as the system takes them and every link
// followed, also a link to a folder that is not there yet: the root it names is the root.
fs::path with_links_followed(const fs::path& full) {
  const fs::path relative = full.relative_path();
  std::vector<fs::path> ahead(relative.begin(), relative.end());  // still to walk, the next one last
  std::reverse(ahead.begin(), ahead.end());
  fs::path walked = full.root_path();
  int links = 0;
  while (!ahead.empty()) {
    const fs::path part = ahead.back();
    ahead.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      walked = walked.parent_path();
      continue;
    }
    fs::path next = walked / part;
    std::error_code ec;
    if (links < MAX_LINKS && fs::is_symlink(fs::symlink_status(next, ec))) {
      const fs::path target = fs::read_symlink(next, ec);
      if (!ec) {
        ++links;
        if (target.has_root_path()) walked = target.root_path();
        const fs::path target_parts = target.relative_path();
        const std::vector<fs::path> parts(target_parts.begin(), target_parts.end());
        ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
        continue;
      }
    }
    walked = std::move(next);
  }
  return walked;
}

}  // namespace

std::string instance_key(const fs::path& root) {
  std::error_code ec;
  fs::path full = fs::absolute(root, ec);
  full = with_links_followed(full);
  // What the walk can't see (a junction on Windows) in the part that exists.
  if (fs::path resolved = fs::weakly_canonical(full, ec); !ec) full = resolved;
  full = full.lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  std::uint64_t digest = 14695981039346656037ull;
  const fs::path folded = case_folded(full);
  for (auto c : folded.native()) {
    digest = (digest ^ static_cast<std::make_unsigned_t<decltype(c)>>(c)) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace zelvin::platform
