#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/single_instance.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// A folder itself (not a link), of user `uid`, with none of the `closed` bits of its mode
// set: a lock in a folder that another user can change is not ours to trust.
bool is_folder_of(const fs::path& folder, uid_t uid, mode_t closed) {
  struct stat seen{};
  return ::lstat(folder.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == uid &&
         (seen.st_mode & closed) == 0;
}

// The home folder the user database gives `uid`; empty when it gives none.
fs::path home_of(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? fs::path(user->pw_dir) : fs::path();
}

// .cache/zelvin in the user's home, made private when missing, and taken when it and the
// .cache folder above it are the user's own that no one else may change: no other user can
// make them first, and they don't come and go with a login.
fs::path home_lock_folder(const fs::path& home, uid_t uid) {
  if (home.empty()) return {};
  const fs::path cache = home / ".cache";
  const fs::path own = cache / "zelvin";
  ::mkdir(cache.c_str(), 0700);
  ::mkdir(own.c_str(), 0700);
  struct stat seen{};  // .cache itself may be a link to a folder of the user elsewhere
  const bool cache_is_own = ::stat(cache.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == uid &&
                            (seen.st_mode & 022) == 0;
  return cache_is_own && is_folder_of(own, uid, 022) ? own : fs::path();
}

// The private folder in the user's home; without one, the user's runtime folder when it is
// their own; else "zelvin-UID" in the temporary folder, made private, and taken only when it
// is theirs alone (a name in a shared folder that another user made first is not ours).
fs::path lock_folder(const InstanceLockFolders& folders) {
  const uid_t uid = ::getuid();
  if (fs::path in_home = home_lock_folder(folders.home.empty() ? home_of(uid) : folders.home, uid); !in_home.empty()) {
    return in_home;
  }
  const fs::path runtimes = folders.user_runtime_folders.empty() ? fs::path("/run/user") : folders.user_runtime_folders;
  if (const fs::path runtime = runtimes / std::to_string(uid); is_folder_of(runtime, uid, 077)) return runtime;
  const fs::path temporary = folders.temporary.empty() ? fs::path("/tmp") : folders.temporary;
  const fs::path own = temporary / ("zelvin-" + std::to_string(uid));
  ::mkdir(own.c_str(), 0700);
  return is_folder_of(own, uid, 077) ? own : fs::path();
}

}  // namespace

fs::path instance_lock_file(const fs::path& root, const InstanceLockFolders& folders) {
  const fs::path folder = lock_folder(folders);
  if (folder.empty()) return {};
  return folder / ("zelvin-" + instance_key(root) + ".lock");
}

InstanceClaim claim_single_instance(const fs::path& root, const InstanceLockFolders& folders) {
  const fs::path file = instance_lock_file(root, folders);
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
