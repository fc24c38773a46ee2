#pragma once
// Renaming and deleting server folders so that a kill at any point leaves each server whole
// under its folder's name, or gone with its name free.

#include <filesystem>
#include <system_error>

#include "platform/result.h"

namespace zelvin::core {

// Renames the folder `from` to `to` in one step.
std::error_code move_server_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `folder` aside in one step, under a name that no server can have and that the
// listings skip, then removes it with all it holds. Fails, with the system's description,
// only when the move fails, and then nothing is removed. What can't be removed once moved
// stays aside, out of sight, until remove_set_aside_folders().
Result<void> delete_server_folder(const std::filesystem::path& folder);

// Whether a folder of the servers folder is one a deletion moved aside.
bool is_set_aside(const std::filesystem::path& folder);

// Removes what deletions cut short left aside. Only for when no deletion can be under way
// (at start-up).
void remove_set_aside_folders();

}  // namespace zelvin::core
