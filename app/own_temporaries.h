#pragma once
// The files Zelvin writes whole or downloads, by the folders it puts them in: the start-up
// sweep removes the temporaries (".<name>.<16 hex digits>.tmp") that their writers, ended
// mid-way, left of them, and leaves every other file, a user's own included.

#include <string_view>

namespace zelvin::app {

// A file Zelvin writes or downloads in a server folder, whatever the server's game.
bool is_server_folder_file(std::string_view name);

// A file Zelvin writes in a game's settings folder (ARK's, Palworld's).
bool is_game_settings_file(std::string_view name);

// Removes the temporaries of Zelvin's own files outside the server folders: in the root and
// in the tunnel agent's, SteamCMD's and Java's folders.
void remove_temporaries_outside_servers();

}  // namespace zelvin::app
