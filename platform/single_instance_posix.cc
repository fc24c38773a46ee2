#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/single_instance.h"
#include "platform/system.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// $XDG_RUNTIME_DIR when it names a folder. Without one: "zelvin-UID" in the temporary
// folder, made private, and taken only when it is this user's folder and no one else may
// enter it (a name in a shared folder that another user made first is not ours).
fs::path runtime_folder() {
  if (auto value = env_var("XDG_RUNTIME_DIR"); value && fs::path(*value).is_absolute()) {
    std::error_code ec;
    if (fs::is_directory(*value, ec)) return *value;
  }
  std::error_code ec;
  fs::path temporary = fs::temp_directory_path(ec);
  if (ec) temporary = "/tmp";
  const fs::path own = temporary / ("zelvin-" + std::to_string(::getuid()));
  ::mkdir(own.c_str(), 0700);
  struct stat seen{};
  if (::lstat(own.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::getuid() ||
      (seen.st_mode & 077) != 0) {
    return {};
  }
  return own;
}

}  // namespace

fs::path instance_lock_file(const fs::path& root) {
  const fs::path folder = runtime_folder();
  if (folder.empty()) return {};
  return folder / ("zelvin-" + instance_key(root) + ".lock");
}

InstanceClaim claim_single_instance(const fs::path& root) {
  const fs::path file = instance_lock_file(root);
  if (file.empty()) return InstanceClaim::claimed;
  // Opened, never written: the lock is the claim, and it goes with this process.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceClaim::claimed;
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc < 0 && errno == EINTR);
  if (rc == 0) return InstanceClaim::claimed;
  const bool held_elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return held_elsewhere ? InstanceClaim::held_here : InstanceClaim::claimed;
}

}  // namespace zelvin::platform
