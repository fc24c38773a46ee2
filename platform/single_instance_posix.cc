#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/single_instance.h"

namespace zelvin::platform {

bool claim_single_instance(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  // Opened, never written: the lock is the claim, and it goes with this process.
  const int fd = ::open((root / ".zelvin.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc < 0 && errno == EINTR);
  if (rc == 0) return true;
  const bool held_elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return !held_elsewhere;
}

}  // namespace zelvin::platform
