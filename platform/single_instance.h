#pragma once
// The one Zelvin of a user: the first start claims the root folder for as long as it runs,
// and a later start learns that another one holds it. POSIX: a lock on a file in the root
// folder (the folder is made when missing). Windows: a mutex in the session's namespace
// named after the root folder.

#include <filesystem>

namespace zelvin::platform {

// False when another process holds the claim on `root`. A claim that can't be made (a
// root that can't be created, a system that refuses the lock) is not refused: this process
// runs as the only one. The claim lasts until this process ends.
bool claim_single_instance(const std::filesystem::path& root);

}  // namespace zelvin::platform
