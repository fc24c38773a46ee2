#include "platform/file_access.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/handle_win32.h"
#include "platform/open_file.h"

namespace zelvin::platform {

namespace {

bool is_link(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// "\\?\C:\x" as "C:\x", "\\?\UNC\host\share\x" as "\\host\share\x".
std::wstring without_long_prefix(std::wstring path) {
  constexpr std::wstring_view unc = LR"(\\?\UNC\)";
  constexpr std::wstring_view prefix = LR"(\\?\)";
  if (path.starts_with(unc)) return LR"(\\)" + path.substr(unc.size());
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  return path;
}

}  // namespace

std::filesystem::path followed_links(const std::filesystem::path& path) {
  if (!is_link(path)) return path;
  // Opened without reparse-point flags, the handle is the file at the end of the links.
  win32::UniqueHandle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return path;  // a link to nothing, or links that go round
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                                   static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (size == 0) return path;
    if (size < final_path.size()) {
      final_path.resize(size);
      return std::filesystem::path(without_long_prefix(final_path));
    }
    final_path.resize(size + 1);
  }
}

WriteAccess write_access(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {win32::errno_of(::GetLastError()), std::nullopt};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {EISDIR, std::nullopt};
  if (attributes & FILE_ATTRIBUTE_READONLY) return {EACCES, std::nullopt};
  // Asks for the right to write only: a program that holds the file open without sharing
  // its writing doesn't make it read-only (the rename waits for such a program).
  win32::UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
      return {win32::errno_of(error), std::nullopt};
    }
  }
  return {};
}

std::FILE* create_new_file(const std::filesystem::path& path, std::optional<std::uint32_t>) {
  return open_file(path, "wbx");
}

bool give_permissions(std::FILE*, std::optional<std::uint32_t>) { return true; }

namespace {

int set_allocation(void* handle, long long size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = size;
  return ::SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation);
}

int set_end_of_file(void* handle, long long size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end);
}

// What a file system that keeps no allocation apart from the length answers (wine: not
// implemented).
bool no_allocation_here(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Room on the disk for `size` bytes, more than the `old_size` the file has. The allocation
// gives the file its clusters, or none, without moving its end: a kill right after leaves
// the file as it was. Where the file system has no allocation of its own, setting the end
// takes the room, and the old end is set back when that fails. False with GetLastError's
// error.
bool take_room(HANDLE handle, long long old_size, long long size) {
  if (rewrite_calls().set_allocation(handle, size)) return true;
  if (!no_allocation_here(::GetLastError())) return false;
  if (rewrite_calls().set_end_of_file(handle, size)) return true;
  const DWORD error = ::GetLastError();
  (void)rewrite_calls().set_end_of_file(handle, old_size);
  ::SetLastError(error);
  return false;
}

}  // namespace

RewriteCalls& rewrite_calls() {
  static RewriteCalls calls{set_allocation, set_end_of_file};
  return calls;
}

// Shared for reading and writing, as the C runtime's fopen shares a file.
std::FILE* open_to_rewrite(const std::filesystem::path& path, std::uint64_t size) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = win32::errno_of(::GetLastError());
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _wfdopen(fd, L"wb");  // a stream on an open file doesn't cut it
  if (!file) {
    _close(fd);
    return nullptr;
  }
  // The room is taken first, only for a text longer than the file: an allocation smaller
  // than the file would cut it. The end is set once the text is written.
  LARGE_INTEGER old_size{};
  bool ready = ::GetFileSizeEx(handle, &old_size) != 0;
  if (ready && size > static_cast<std::uint64_t>(old_size.QuadPart)) {
    ready = take_room(handle, old_size.QuadPart, static_cast<long long>(size));
  }
  if (ready) return file;
  const int error = win32::errno_of(::GetLastError());
  std::fclose(file);
  errno = error;
  return nullptr;
}

bool end_file_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  if (::SetEndOfFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) return true;
  errno = win32::errno_of(::GetLastError());
  return false;
}

}  // namespace zelvin::platform
