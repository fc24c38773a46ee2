#include <cstdint>
#include <cstdio>
#include <system_error>
#include <type_traits>

#include "platform/path_case.h"
#include "platform/single_instance.h"

namespace zelvin::platform {

std::string instance_key(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(root, ec);
  // The part that exists with its links resolved: a root reached through a link, or
  // spelt with "." and "..", meets the root itself.
  if (std::filesystem::path resolved = std::filesystem::weakly_canonical(full, ec); !ec) full = resolved;
  full = full.lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  std::uint64_t digest = 14695981039346656037ull;
  const std::filesystem::path folded = case_folded(full);
  for (auto c : folded.native()) {
    digest = (digest ^ static_cast<std::make_unsigned_t<decltype(c)>>(c)) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace zelvin::platform
