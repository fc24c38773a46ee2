#include "platform/file_identity.h"

#include <windows.h>

#include "platform/handle_win32.h"

namespace zelvin::platform {

std::optional<FileIdentity> win32::handle_identity(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{0, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  // Opened for its attributes only, and shared every way, so that no writer is disturbed.
  win32::UniqueHandle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  return win32::handle_identity(h.get());
}

}  // namespace zelvin::platform
