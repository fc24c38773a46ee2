#pragma once
// The Palworld server's executable and its start.bat.

#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

// The first of PalServer.exe, Pal/Binaries/Win64/PalServer-Win64-Test-Cmd.exe and
// Pal/Binaries/Win64/PalServer-Win64-Shipping-Cmd.exe under `server_folder` that exists,
// else PalServer.exe there, as text; the bare "PalServer.exe" when the path is not valid
// text. Never fails.
std::string find_palserver_exe(const std::filesystem::path& server_folder);
// Whether one of the three programs find_palserver_exe looks for is there.
bool palserver_exe_installed(const std::filesystem::path& server_folder);

// The start.bat that runs the server in the foreground with its switches. Its closing
// pause runs only in a console window of its own (cmd /K): started with its output
// captured, the script ends when the server ends. Settings that would change the script
// are refused (steam/setting_refusals.h).
Result<std::string> palworld_start_bat(const json& settings, const std::string& exe_path);

}  // namespace zelvin::steam
