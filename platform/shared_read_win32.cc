#include "platform/shared_read.h"

#include <windows.h>

#include <algorithm>

#include "platform/handle_win32.h"

namespace zelvin::platform {

// The C runtime opens files without FILE_SHARE_DELETE: while such a handle is open, the
// program writing the file can't rename it. This one shares every way.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, const std::optional<FileIdentity>& file,
                                           std::uint64_t offset) {
  win32::UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  const std::optional<FileIdentity> identity = win32::handle_identity(handle.get());
  if (!identity) return std::nullopt;
  SharedRead read;
  read.file = *identity;
  // The size as the file's own handle sees it: wine's BY_HANDLE_FILE_INFORMATION can lag
  // behind a file another program is writing.
  LARGE_INTEGER end{};
  if (!::GetFileSizeEx(handle.get(), &end) || end.QuadPart < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(end.QuadPart);
  read.start = read.file == file && offset <= size ? offset : 0;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(read.start);
  if (!::SetFilePointerEx(handle.get(), at, nullptr, FILE_BEGIN)) return std::nullopt;
  read.bytes.resize(static_cast<std::size_t>(size - read.start));
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(read.bytes.size() - got, 1u << 20));
    DWORD n = 0;
    if (!::ReadFile(handle.get(), read.bytes.data() + got, chunk, &n, nullptr)) return std::nullopt;
    if (n == 0) break;  // cut short since its size was taken
    got += n;
  }
  read.bytes.resize(got);
  return read;
}

}  // namespace zelvin::platform
