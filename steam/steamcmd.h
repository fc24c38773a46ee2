#pragma once
// SteamCMD, the Steam command-line client: fetched into ROOT_DIR/steamcmd on first use,
// then run to install or update one Steam application into a folder, its console output
// turned into the folder's install progress.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::steam {

inline constexpr const char* STEAMCMD_ARCHIVE_PATH = "/client/installer/steamcmd.zip";
inline constexpr std::uint64_t STEAMCMD_MAX_ATTEMPTS = 3;

// ROOT_DIR/steamcmd and the steamcmd.exe in it.
std::filesystem::path steamcmd_folder();
std::filesystem::path steamcmd_exe_path();

// Installs (or updates and validates) the app into `install_folder`; `label` names the
// download in the progress messages. A first run that ends with SteamCMD's self-update
// codes 7 or 8 is started again, up to STEAMCMD_MAX_ATTEMPTS runs. One SteamCMD at a time
// in this process: a second call waits, saying so in its progress. What a run started ends
// with it. A run that prints nothing for Waits::steamcmd_silence_limit is ended with
// everything it started.
Result<void> steamcmd_app_update(const std::filesystem::path& install_folder, const std::string& label,
                                 std::uint32_t app_id);

// Makes sure steamcmd.exe is there: downloads the archive and unpacks it when it is not.
Result<void> ensure_steamcmd();

}  // namespace zelvin::steam
