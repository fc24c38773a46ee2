#pragma once
// A mark kept in a server folder while a save changes its record and the game files made
// from it. A mark found at start-up says that a kill cut such a save: the record holds what
// was saved so far, and the game files are made again from it before anything runs on them.

#include <filesystem>

#include "platform/result.h"

namespace zelvin::core {

inline constexpr const char* SAVE_MARK_FILE = "zelvin.saving";

Result<void> mark_save_begun(const std::filesystem::path& server_folder);
void mark_save_done(const std::filesystem::path& server_folder);
bool save_was_cut(const std::filesystem::path& server_folder);

}  // namespace zelvin::core
