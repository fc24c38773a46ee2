#pragma once
// Which game a server runs. Every per-game decision switches on this type, without a
// `default`, so the compiler names each place a new game has to be handled.

#include <string_view>

#include "core/json_text.h"

namespace zelvin::core {

enum class Game { minecraft, ark, palworld, drive, other };

// The game of a `game` text as records and creation configs carry it: "minecraft", "ark",
// "palworld", "nextcloud" (the drive); any other text is `other`.
Game parse_game(std::string_view id);

// The game of a server's record; a record without a `game` text is a Minecraft server.
Game record_game(const json& record);

// Whether the server is the drive: containers rather than a process of ours.
bool is_drive(Game game);

// The short name that texts for the user give the game ("Minecraft", "ARK", "Palworld",
// "Nextcloud"; empty for `other`).
std::string_view game_label(Game game);

}  // namespace zelvin::core
