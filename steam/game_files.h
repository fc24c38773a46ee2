#pragma once
// Writing a SteamCMD game's settings files and start.bat from one settings object. The
// texts are built and checked whole before the first file is written, so a refused value
// leaves every file as it was. The folders of the settings files are made inside the server
// folder, which is never made: without it, the write fails with the config folder's error.

#include <filesystem>
#include <functional>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

// The error texts of each write, which differ between the install and the settings save.
struct GameFileErrors {
  std::string config_folder;   // "{}" the system's text
  std::string settings_file;   // Palworld's one file, or ARK's GameUserSettings.ini
  std::string game_ini;        // ARK only
  std::string start_bat;       // empty: a failed start.bat write is ignored (what cmd
                               // can't read is refused before anything is written)
};

// Everything the write would refuse, checked before anything is done: the settings, and
// what start.bat in `folder` would hold (its program path included).
Result<void> check_ark_files(const json& settings, const std::filesystem::path& folder);
Result<void> check_palworld_files(const json& settings, const std::filesystem::path& folder);

// Called between the settings files and start.bat (the install reports its stage there).
using BeforeStartBat = std::function<void()>;

// ARK: GameUserSettings.ini and Game.ini, then the background start.bat.
Result<void> write_ark_files(const json& settings, const std::filesystem::path& folder, const GameFileErrors& errors,
                             const BeforeStartBat& before_start_bat = {});
// Palworld: PalWorldSettings.ini, then start.bat.
Result<void> write_palworld_files(const json& settings, const std::filesystem::path& folder,
                                  const GameFileErrors& errors, const BeforeStartBat& before_start_bat = {});

}  // namespace zelvin::steam
