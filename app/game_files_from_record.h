#pragma once
// The files of a server folder that are made from its record: start.bat and the settings
// files of the SteamCMD games.

#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

// Brings start.bat in line with the record after a memory change: ARK's background script,
// or Minecraft's with `java` (the path ensure_java gave; a Forge server started by run.bat
// keeps its script). Other games' scripts hold no memory setting and are left alone. Fails
// when the script can't be built or written ("Erreur écriture start.bat: {}").
Result<void> rebuild_start_script(const std::filesystem::path& folder, const json& record, const std::string& java);

// Whether the record's files name a Java runtime, which only the machine can tell
// (Minecraft's start.bat).
bool files_name_java(const json& record);

// What a save cut by a kill may have left behind the record, made again from it: ARK's and
// Palworld's settings files and start.bat, Minecraft's start.bat naming `java`. True when
// every one of them was written (or the game has none).
bool remake_files_from_record(const std::filesystem::path& folder, const json& record, const std::string& java = {});

}  // namespace zelvin::app
