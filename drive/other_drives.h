#pragma once
// One drive at a time: every drive publishes Nextcloud on the same port of this machine.

#include <filesystem>

#include "platform/result.h"

namespace zelvin::drive {

// Refuses, with a French text naming it, when another server folder holds a drive that
// may have containers: any drive but one whose creation failed before its compose file
// was written.
Result<void> refuse_second_drive(const std::filesystem::path& folder);

}  // namespace zelvin::drive
