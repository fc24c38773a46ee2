#pragma once
// How a server of each game is launched. start_server does everything that all games
// share (the name's reservation, the record, streams and window, capture, watcher, status);
// a recipe only says what to run. One recipe per game, chosen by launch_recipe_for. The
// drive runs no process of ours: see drive_control.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"
#include "core/game.h"
#include "core/json_text.h"
#include "platform/file_identity.h"
#include "platform/result.h"

namespace zelvin::process {

// What a recipe is given. `version`, `server_type` and `ram` have their defaults filled in.
struct StartRequest {
  std::string name;
  std::filesystem::path folder;  // the server folder, always the working folder
  core::Game game = core::Game::minecraft;
  std::string version;
  std::string server_type;
  std::uint32_t ram = 4;
  const json* meta = nullptr;  // the whole parsed record
  bool show_cmd = false;
};

// A console fed from a log file the server writes instead of from its pipes (a server
// started in the background). The notice lines open the console before the file's lines.
struct LogFileConsole {
  std::filesystem::path log_file;
  std::vector<std::string> notice_lines;
  std::uint64_t offset_before_start = 0;  // the file's lines up to here are an earlier run's
  std::optional<platform::FileIdentity> file_before_start;
};

struct LaunchPlan {
  std::string program;
  std::vector<std::string> args;
  // How long a stop waits, after asking the server to stop, before ending its tree.
  core::Millis stop_grace{0};
  std::optional<LogFileConsole> log_file_console;
};

using LaunchRecipe = Result<LaunchPlan> (*)(const StartRequest& request);

// Minecraft runs Java directly, ARK its rebuilt start.bat, every other game its own
// start.bat. Nothing for the drive.
LaunchRecipe launch_recipe_for(core::Game game);

Result<LaunchPlan> launch_start_bat(const StartRequest& request);
Result<LaunchPlan> launch_minecraft(const StartRequest& request);
Result<LaunchPlan> launch_ark(const StartRequest& request);

// The command interpreter running the folder's start.bat by the path .\start.bat (the
// folder is the working folder), so the server's name never reaches cmd's command line:
// "cmd /K call .\start.bat" in a visible console, "cmd /C call .\start.bat" otherwise.
// Doesn't look at the file.
LaunchPlan start_bat_plan(const StartRequest& request);

}  // namespace zelvin::process
