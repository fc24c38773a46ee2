#include "platform/open_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/handle_win32.h"

namespace zelvin::platform {

int win32::errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EINVAL;
  }
}

namespace {

// The C runtime's text or binary translation, as the mode asks.
int translation_of(const std::wstring& mode) { return mode.find(L'b') != std::wstring::npos ? _O_BINARY : _O_TEXT; }

std::FILE* stream_of(int fd, const std::wstring& mode) {
  if (fd < 0) return nullptr;
  std::FILE* file = _wfdopen(fd, mode.c_str());
  if (!file) _close(fd);
  return file;
}

// The C runtime's fopen shares a file for reading and writing only. A writer that renames
// a new version into place keeps its own handle, with the right to delete, open a moment
// longer; an open that doesn't share deletion is refused meanwhile.
std::FILE* open_shared_for_reading(const std::filesystem::path& path, const std::wstring& mode) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = win32::errno_of(::GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | translation_of(mode));
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return stream_of(fd, mode);
}

}  // namespace

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  std::wstring wide_mode;
  bool exclusive = false;
  for (const char* c = mode; *c; ++c) {
    if (*c == 'x') exclusive = true;
    else wide_mode += static_cast<wchar_t>(*c);
  }
  const bool read_only = wide_mode.starts_with(L'r') && wide_mode.find(L'+') == std::wstring::npos;
  if (read_only) return open_shared_for_reading(path, wide_mode);
  if (!exclusive) return _wfopen(path.c_str(), wide_mode.c_str());
  // The C runtime's fopen knows no "x": the file is made with _O_EXCL, then opened.
  return stream_of(_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | translation_of(wide_mode), _S_IREAD | _S_IWRITE),
                   wide_mode);
}

bool flush_to_disk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

}  // namespace zelvin::platform
