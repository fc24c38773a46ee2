#pragma once
// The ARK server's executable and its start.bat.

#include <filesystem>
#include <string>

#include "core/json_text.h"

namespace zelvin::steam {

// The first of ShooterGame/Binaries/Win64/ShooterGameServer.exe and ShooterGameServer.exe
// under `server_folder` that exists, else the first of the two, as text; the bare name
// "ShooterGameServer.exe" when the path is not valid text. Never fails.
std::string find_ark_server_exe(const std::filesystem::path& server_folder);

// The text of the ARK start.bat from the settings object: with `console` false the
// background form (the server runs in the background and the script waits while it
// runs), with `console` true the titled console form ending with pause. An empty text
// means no script is built; callers then leave start.bat alone.
std::string ark_start_bat(const json& settings, const std::string& exe_path, bool console);

}  // namespace zelvin::steam
