#pragma once
// The configuration files a new Minecraft server folder receives.

#include <string>

#include "core/json_text.h"

namespace zelvin::minecraft {

// The whole server.properties for a creation config (keys the page sends: name, motd,
// gamemode, difficulty, max_players, pvp, nether, end, spawn_mobs, hardcore, allow_flight,
// online_mode, whitelist, seed, view_distance, rcon_password, server_type).
std::string server_properties_text(const json& config);

// The whole eula.txt.
inline constexpr const char* EULA_TEXT = "eula=true\n";

}  // namespace zelvin::minecraft
