#pragma once
// Where the tunnel agent and what it writes live: the agent folder under the root, and the
// agent's own folders in the user's application-data folders.

#include <filesystem>
#include <vector>

namespace zelvin::tunnel {

// ROOT_DIR/playit
std::filesystem::path playit_dir();
// ROOT_DIR/playit/playit.exe (whether it exists is the caller's to see)
std::filesystem::path playit_exe_path();
// ROOT_DIR/playit/claim_url.txt: the last claim link opened.
std::filesystem::path claim_record_path();
// ROOT_DIR/playit/tunnel_address.txt: the last address the services gave.
std::filesystem::path address_cache_path();

// The files that may hold the agent's secret, best first: playit.toml and config.toml in
// %LOCALAPPDATA%\playit_gg, the same in %APPDATA%\playit_gg, then ROOT_DIR/playit/playit.toml.
// A variable that is unset or not valid UTF-8 gives no paths.
std::vector<std::filesystem::path> secret_candidate_files();

// The folders whose files may name the public address, in search order:
// %LOCALAPPDATA%\playit_gg, %LOCALAPPDATA%\playit, %APPDATA%\playit_gg, ROOT_DIR/playit.
std::vector<std::filesystem::path> agent_data_folders();

// Whether something (a file or a folder) exists at the agent's path.
bool agent_present();

}  // namespace zelvin::tunnel
