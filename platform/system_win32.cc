#include <windows.h>
#include <shellapi.h>

#include "platform/handle_win32.h"
#include "platform/system.h"

namespace zelvin::platform {

std::optional<std::string> env_var(const std::string& name) {
  const std::wstring wide = win32::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win32::narrow(value);
    }
    value.resize(n);
  }
}

std::filesystem::path home_dir() {
  if (auto profile = env_var("USERPROFILE"); profile && !profile->empty()) {
    return std::filesystem::path(win32::widen(*profile));
  }
  auto drive = env_var("HOMEDRIVE");
  auto path = env_var("HOMEPATH");
  if (drive && path) return std::filesystem::path(win32::widen(*drive + *path));
  return {};
}

Result<void> open_with_default_handler(const std::string& target) {
  const std::wstring wide = win32::widen(target);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return fail(target + ": " + win32::error_text(::GetLastError()));
  return {};
}

}  // namespace zelvin::platform
