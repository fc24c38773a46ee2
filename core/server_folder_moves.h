#pragma once
// Making, renaming and deleting server folders so that a kill at any point leaves each
// server whole under its folder's name, or gone with its name free.

#include <filesystem>
#include <system_error>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::core {

// Renames the folder `from` to `to` in one step.
std::error_code move_server_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the new server folder `folder` (and the servers folder) with `first_record` in it:
// the record is written in a folder set aside, which then takes the server's name in one
// step, so the folder never stands under that name without its record (but when that
// folder can't be moved: it is then made under the name, and the record written in it).
// Fails, with the system's description, when no folder could be made or the record could
// not be written in it; the folder made is then removed, and the name stays free.
Result<void> create_server_folder(const std::filesystem::path& folder, const json& first_record);

// Moves `folder` aside in one step, under a name that no server can have and that the
// listings skip, then removes it with all it holds, its record last. Fails, with the
// system's description, when the move fails (nothing is then removed) or when something in
// it can't be removed: what is left, record included, then goes back under the folder's
// name, or the name with a numeric suffix ("Mc-2") when that has been taken (the name's
// end cut where the whole would be too long for a folder name), to be listed and deleted
// again.
Result<void> delete_server_folder(const std::filesystem::path& folder);

// Whether a folder of the servers folder is one set aside by a deletion or a creation.
bool is_set_aside(const std::filesystem::path& folder);

// Removes what deletions and creations cut short left aside, each folder whole; what can't
// be removed goes back under its server's name. Only for when no deletion or creation can
// be under way (at start-up).
void remove_set_aside_folders();

}  // namespace zelvin::core
