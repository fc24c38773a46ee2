#pragma once
// Palworld's PalWorldSettings.ini, built whole from one settings object (the creation
// config or the server's record): its section line and one OptionSettings=(...) line, LF
// line ends. The values are checked first by check_palworld_settings.

#include <filesystem>
#include <string>

#include "core/json_text.h"

namespace zelvin::steam {

inline constexpr const char* PALWORLD_DEFAULT_NAME = "Zelvin Palworld Server";
inline constexpr unsigned PALWORLD_PORT = 8211;
inline constexpr unsigned PALWORLD_DEFAULT_MAX_PLAYERS = 16;

// Pal/Saved/Config/WindowsServer under the server folder.
std::filesystem::path palworld_config_folder(const std::filesystem::path& server_folder);

std::string palworld_settings_ini(const json& settings);

}  // namespace zelvin::steam
