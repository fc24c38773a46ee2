#include "tunnel/agent_paths.h"

#include <optional>
#include <string>
#include <system_error>

#include "core/server_paths.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zelvin::tunnel {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> user_folder(const char* variable) {
  const std::optional<std::string> value = platform::env_var(variable);
  if (!value || value->empty() || !platform::is_valid_utf8(*value)) return std::nullopt;
  return fs::path(std::u8string(value->begin(), value->end()));
}

}  // namespace

fs::path playit_dir() { return core::root_dir() / "playit"; }
fs::path playit_exe_path() { return playit_dir() / "playit.exe"; }
fs::path claim_record_path() { return playit_dir() / "claim_url.txt"; }
fs::path address_cache_path() { return playit_dir() / "tunnel_address.txt"; }

std::vector<fs::path> secret_candidate_files() {
  std::vector<fs::path> files;
  for (const char* variable : {"LOCALAPPDATA", "APPDATA"}) {
    if (const auto folder = user_folder(variable)) {
      files.push_back(*folder / "playit_gg" / "playit.toml");
      files.push_back(*folder / "playit_gg" / "config.toml");
    }
  }
  files.push_back(playit_dir() / "playit.toml");
  return files;
}

std::vector<fs::path> agent_data_folders() {
  std::vector<fs::path> folders;
  if (const auto local = user_folder("LOCALAPPDATA")) {
    folders.push_back(*local / "playit_gg");
    folders.push_back(*local / "playit");
  }
  if (const auto roaming = user_folder("APPDATA")) folders.push_back(*roaming / "playit_gg");
  folders.push_back(playit_dir());
  return folders;
}

bool agent_present() {
  std::error_code error;
  return fs::symlink_status(playit_exe_path(), error).type() != fs::file_type::not_found && !error;
}

}  // namespace zelvin::tunnel
