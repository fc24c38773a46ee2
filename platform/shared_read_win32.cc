#include "platform/shared_read.h"

#include <windows.h>

#include <algorithm>

#include "platform/handle_win32.h"

namespace zelvin::platform {

// The C runtime opens files without FILE_SHARE_DELETE: while such a handle is open, the
// program writing the file can't rename it or replace it. This one shares every way.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, std::uint64_t offset) {
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return std::nullopt;
  const auto end = static_cast<std::uint64_t>(size.QuadPart);
  SharedRead read;
  read.start = offset <= end ? offset : 0;
  if (read.start == end) return read;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(read.start);
  if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return std::nullopt;
  read.bytes.resize(static_cast<std::size_t>(end - read.start));
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(read.bytes.size() - got, 1u << 20));
    DWORD n = 0;
    if (!::ReadFile(file.get(), read.bytes.data() + got, chunk, &n, nullptr)) return std::nullopt;
    if (n == 0) break;  // cut short since its size was taken
    got += n;
  }
  read.bytes.resize(got);
  return read;
}

}  // namespace zelvin::platform
