#pragma once
// The game settings that a Palworld or ARK server's record carries from its creation on,
// so that its options screen and start script see what the user chose in the form.

#include "core/game.h"
#include "core/json_text.h"

namespace zelvin::app {

// Copies into `record` each settings key of `game` that `config` holds with the key's
// kind (text, whole number, number, boolean). The creation's own keys (name, game,
// max_players) are left to the caller. Other games have no such keys.
void copy_creation_settings(const json& config, core::Game game, json& record);

}  // namespace zelvin::app
