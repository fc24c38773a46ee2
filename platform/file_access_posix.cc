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

namespace {

// The stream of an open descriptor; the descriptor is closed (and `made`, when given, removed)
// when there can be none.
std::FILE* stream_of(int fd, const char* made = nullptr) {
  std::FILE* file = ::fdopen(fd, "wb");  // fdopen's "w" doesn't cut the file
  if (!file) {
    const int error = errno;
    ::close(fd);
    if (made) ::unlink(made);
    errno = error;
  }
  return file;
}

}  // namespace

std::FILE* create_new_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions) {
  const mode_t mode = permissions ? static_cast<mode_t>(*permissions & 0777) : 0666;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  return stream_of(fd, path.c_str());
}

bool give_permissions(std::FILE* file, std::optional<std::uint32_t> permissions) {
  if (!permissions) return true;
  // What the stream still holds is written first, so that no write comes after the bits.
  return std::fflush(file) == 0 && ::fchmod(::fileno(file), static_cast<mode_t>(*permissions)) == 0;
}

namespace {

// Room for `size` bytes from offset 0. Where the file system can take it without
// lengthening the file, it does, so that a kill right after leaves the file as it was;
// elsewhere the C library takes it by writing zeros past the end, which lengthens the file.
int reserve_room(int fd, long long size) {
  int rc;
  do rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno != EOPNOTSUPP) return errno;
  return ::posix_fallocate(fd, 0, static_cast<off_t>(size));
}

}  // namespace

RewriteCalls& rewrite_calls() {
  static RewriteCalls calls{reserve_room};
  return calls;
}

std::FILE* open_to_rewrite(const std::filesystem::path& path, std::uint64_t size) {
  // Read access too where the file allows it: where the file system can't reserve room
  // itself, the C library does it by reading each block before it writes a zero there.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  // The room is taken from offset 0: the blocks the old content has are kept as they are,
  // only the missing ones are added, past its end. A reservation that fails half-way may
  // have made the file longer (where the C library writes zeros to take the room): it gets
  // its old length back.
  if (size > 0) {
    if (const int error = rewrite_calls().reserve(fd, static_cast<long long>(size)); error != 0) {
      struct stat after {};
      if (::fstat(fd, &after) == 0 && after.st_size > before.st_size) (void)::ftruncate(fd, before.st_size);
      ::close(fd);
      errno = error;
      return nullptr;
    }
  }
  return stream_of(fd);
}

bool end_file_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  const off_t end = ::ftello(file);
  return end >= 0 && ::ftruncate(::fileno(file), end) == 0;
}

}  // namespace zelvin::platform
