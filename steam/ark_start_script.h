#pragma once
// The ARK server's executable and its start.bat.

#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

// The first of ShooterGame/Binaries/Win64/ShooterGameServer.exe and ShooterGameServer.exe
// under `server_folder` that exists, else the first of the two, as text; the bare name
// "ShooterGameServer.exe" when the path is not valid text. Never fails.
std::string find_ark_server_exe(const std::filesystem::path& server_folder);
// Whether one of the two programs find_ark_server_exe looks for is there.
bool ark_server_exe_installed(const std::filesystem::path& server_folder);

// ARK's launch query ("TheIsland?listen?SessionName=...?MaxPlayers=20..."), one argument.
std::string ark_launch_query(const json& settings);

// The text of the ARK start.bat from the settings object. With `console` false the
// background form: the server runs in the script's own console, started with
// `start /B /WAIT`, and the script ends when that server ends. With `console` true the
// titled console form ending with pause. Settings that would change the script or the
// query are refused (steam/setting_refusals.h).
Result<std::string> ark_start_bat(const json& settings, const std::string& exe_path, bool console);

}  // namespace zelvin::steam
