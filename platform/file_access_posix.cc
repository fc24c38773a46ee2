#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zelvin::platform {

std::filesystem::path followed_links(const std::filesystem::path& path) {
  // As many links as the system itself follows in one path before it gives ELOOP.
  constexpr int MOST_LINKS = 40;
  std::filesystem::path file = path;
  for (int links = 0; links < MOST_LINKS; ++links) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return file;
    const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
    if (ec) return file;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return path;  // a loop: writing through it fails as opening it does
}

WriteAccess write_access(const std::filesystem::path& path) {
  // Asked of the system rather than tried, so that the file isn't even opened: a FIFO
  // doesn't block and a watcher sees no write.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {errno, std::nullopt};
  if (S_ISDIR(info.st_mode)) return {EISDIR, std::nullopt};
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return {errno, std::nullopt};
  return {0, static_cast<std::uint32_t>(info.st_mode & 07777)};
}

std::FILE* create_new_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions) {
  const mode_t mode = permissions ? static_cast<mode_t>(*permissions & 0777) : 0666;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  // The umask took bits away from the mode given to open; the file gets them all back.
  if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
  }
  return file;
}

}  // namespace zelvin::platform
