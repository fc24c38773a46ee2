#pragma once
// The one Zelvin on a root folder: the first start claims the root for as long as it runs,
// and a later start learns that another one holds it, and where. The claim makes nothing
// under the root. POSIX: a lock on a file named after the root in a private folder of the user.
// Windows: a mutex named after the root in the PC's Global\ namespace, which every session
// of the PC shares, and one in the session's own namespace, which tells a holder in this
// session from one in another.

#include <filesystem>
#include <string>

namespace zelvin::platform {

enum class InstanceClaim {
  claimed,         // this process holds the root now
  held_here,       // another process of this session holds it
  held_elsewhere,  // a process of another session of the PC holds it (Windows)
};

// Where the lock files lie (POSIX; Windows names mutexes and takes no folder): the folder
// .cache/zelvin in the user's `home`; where that can't be the user's own, the user's runtime
// folder `user_runtime_folders`/<user id>, and without one, the folder zelvin-<user id> in
// `temporary`. An empty path stands for the system's: the home the user database gives,
// /run/user, /tmp. Nothing in the user's environment changes them, so that every start of a
// user on a root meets the same lock.
struct InstanceLockFolders {
  std::filesystem::path home;
  std::filesystem::path user_runtime_folders;
  std::filesystem::path temporary;
};

// A claim that can't be made (no folder for the lock, a system that refuses the lock or
// the mutex) is not refused: this process runs as the only one. The claim lasts until
// this process ends.
InstanceClaim claim_single_instance(const std::filesystem::path& root, const InstanceLockFolders& folders = {});

// What names `root` in the claim: a digest (FNV-1a, 16 hex digits) of its absolute path in
// the form under which every spelling of it meets, links followed (also one that names a
// folder not made yet).
std::string instance_key(const std::filesystem::path& root);

#ifdef _WIN32
// The mutexes of the claim on `root`: the PC's (Global\) and the session's (Local\).
std::wstring pc_instance_mutex(const std::filesystem::path& root);
std::wstring session_instance_mutex(const std::filesystem::path& root);
#else
// The file whose lock is the claim on `root`: in the user's private folder in their home;
// without it, in the user's runtime folder when it is a real folder of theirs that no one
// else may enter, else in such a folder of theirs in the temporary folder. Empty when there
// is none of them.
std::filesystem::path instance_lock_file(const std::filesystem::path& root, const InstanceLockFolders& folders = {});
#endif

}  // namespace zelvin::platform
