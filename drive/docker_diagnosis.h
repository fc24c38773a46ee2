#pragma once
// Why the Docker engine didn't come up, in French, from what Windows says of its
// virtualisation and of WSL2.

#include <string>

namespace zelvin::drive {

// From `systeminfo` (English or French labels): virtualisation switched off in the
// firmware; on, or a hypervisor already running, with WSL2 not ready, unverifiable (no
// administrator rights, or dism didn't answer in time) or ready; or, when systeminfo says nothing of it, the general advice.
std::string diagnose_docker_failure();

}  // namespace zelvin::drive
