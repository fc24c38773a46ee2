#include "platform/file_access.h"

#include <windows.h>

#include <cerrno>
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

}  // namespace zelvin::platform
