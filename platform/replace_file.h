#pragma once
// Putting a finished file in place of another by renaming it over it, so that it is there
// after a power cut once the call has answered: POSIX flushes the folder after the rename
// (where the folder can be opened: once renamed, the file is replaced all the same),
// Windows writes the move through. Windows refuses the rename while another program has the
// old file open without sharing its deletion, which it does only for a moment: there it is
// tried again, for up to a second.

#include <filesystem>
#include <system_error>

namespace zelvin::platform {

std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The system calls replace_by_rename makes, which a test may swap for its own to see them
// made. Changed only while no file is being replaced.
struct ReplaceCalls {
#ifdef _WIN32
  int (*move_file)(const wchar_t* from, const wchar_t* to, unsigned long flags);  // MoveFileExW
#else
  int (*rename)(const char* from, const char* to);
  int (*open_folder)(const char* path);  // a descriptor of the folder, or -1 with errno
  int (*sync)(int fd);                   // fsync
#endif
};
ReplaceCalls& replace_calls();

}  // namespace zelvin::platform
