#pragma once
// ARK's two settings files, GameUserSettings.ini and Game.ini, built whole from one settings
// object (the creation config or the server's record). Fixed line templates, LF line ends;
// the values are checked first by check_ark_settings (steam/setting_refusals.h).

#include <filesystem>
#include <string>

#include "core/json_text.h"

namespace zelvin::steam {

inline constexpr const char* ARK_DEFAULT_NAME = "Zelvin ARK Server";
inline constexpr const char* ARK_DEFAULT_MAP = "TheIsland";
inline constexpr unsigned ARK_RCON_PORT = 32330;
inline constexpr unsigned ARK_DEFAULT_MAX_PLAYERS = 20;

// ShooterGame/Saved/Config/WindowsServer under the server folder.
std::filesystem::path ark_config_folder(const std::filesystem::path& server_folder);

// "Bienvenue sur {name} — propulsé par Zelvin !"
std::string ark_welcome_text(const json& settings);

std::string ark_game_user_settings_ini(const json& settings);
std::string ark_game_ini(const json& settings);

}  // namespace zelvin::steam
