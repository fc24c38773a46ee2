#include <windows.h>

#include <string>

#include "platform/path_case.h"

namespace zelvin::platform {

// The invariant upper case, which does not depend on the user's language (no Turkish
// dotted I), as NTFS's own case table.
std::filesystem::path case_folded(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  if (name.empty()) return path;
  const int size = static_cast<int>(name.size());
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), size, nullptr, 0, nullptr,
                                nullptr, 0);
  if (n <= 0) return path;
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), size, upper.data(), n, nullptr, nullptr, 0);
  return std::filesystem::path(upper);
}

}  // namespace zelvin::platform
