#include <windows.h>

#include "platform/handle_win32.h"
#include "platform/oem_text.h"

namespace zelvin::platform {

std::optional<std::string> oem_code_page_text(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  // A console created for a child starts in the OEM code page, whatever this process uses.
  const UINT page = ::GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n);
  return win32::narrow(wide);
}

}  // namespace zelvin::platform
