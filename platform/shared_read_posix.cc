/*
 * Reads a file from a remembered offset to its end through a single descriptor, so that identity,
 * size and bytes belong to the same file even if its path is renamed meanwhile.
 */
#include "platform/shared_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_posix.h"

namespace zelvin::platform {

// POSIX lets other programs rename or delete a file that is open.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, const std::optional<FileIdentity>& file,
                                           std::uint64_t offset) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || info.st_size < 0) return std::nullopt;
  SharedRead read;
  read.file = posix::stat_identity(info);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // With offset 100, the same file at 150 bytes yields its last 50; at 80 bytes it is read from 0,
  // as it is when no identity is given.
  read.start = read.file == file && offset <= size ? offset : 0;
  // The size is fixed here: bytes appended during the loop are left for a later call.
  read.bytes.resize(static_cast<std::size_t>(size - read.start));
  std::size_t got = 0;
  while (got < read.bytes.size()) {
    const ssize_t n = ::pread(fd.get(), read.bytes.data() + got, read.bytes.size() - got,
                              static_cast<off_t>(read.start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // cut short since its size was taken
    got += static_cast<std::size_t>(n);
  }
  read.bytes.resize(got);
  return read;
}

}  // namespace zelvin::platform
