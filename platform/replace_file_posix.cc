#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelvin::platform {

namespace {

int open_folder(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

std::error_code errno_code(int error) { return {error, std::generic_category()}; }

// File systems that can't flush a folder say so; there the rename is as lasting as it gets.
bool cannot_flush_folders(int error) { return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP; }

}  // namespace

ReplaceCalls& replace_calls() {
  static ReplaceCalls calls{::rename, open_folder, ::fsync};
  return calls;
}

// POSIX renames over a file whoever has it open. The rename is only in the folder's
// entries until the folder itself is flushed.
std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const ReplaceCalls& calls = replace_calls();
  if (calls.rename(from.c_str(), to.c_str()) != 0) return errno_code(errno);
  const std::filesystem::path folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
  // The file holds the new text now: a folder that may not be read (written and entered
  // only) can't be opened to be flushed, and the replacement is still done.
  const int fd = calls.open_folder(folder.c_str());
  if (fd < 0) return {};
  const bool synced = calls.sync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced && !cannot_flush_folders(error)) return errno_code(error);
  return {};
}

}  // namespace zelvin::platform
