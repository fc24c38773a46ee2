#include <windows.h>

#include "platform/handle_win32.h"
#include "platform/oem_text.h"
#include "platform/text.h"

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

std::optional<std::string> code_page_bytes(std::string_view utf8, unsigned code_page) {
  if (!is_valid_utf8(utf8)) return std::nullopt;
  // Windows refuses WC_NO_BEST_FIT_CHARS and a lost-character flag for UTF-8, which loses
  // nothing anyway.
  if (code_page == CP_UTF8 || utf8.empty()) return std::string(utf8);
  const std::wstring wide = win32::widen(utf8);
  const int size = static_cast<int>(wide.size());
  BOOL lost = FALSE;
  const int n =
      ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::optional<std::string> oem_code_page_bytes(std::string_view utf8) { return code_page_bytes(utf8, ::GetOEMCP()); }

}  // namespace zelvin::platform
