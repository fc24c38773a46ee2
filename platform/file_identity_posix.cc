#include "platform/file_identity.h"

#include <sys/stat.h>

#include "platform/fd_posix.h"

namespace zelvin::platform {

FileIdentity posix::stat_identity(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return posix::stat_identity(info);
}

}  // namespace zelvin::platform
