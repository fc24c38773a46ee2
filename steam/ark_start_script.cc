#include "steam/ark_start_script.h"

#include <system_error>

#include "core/server_paths.h"
#include "platform/text.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

std::string find_ark_server_exe(const fs::path& server_folder) {
  const fs::path candidates[] = {
      server_folder / "ShooterGame" / "Binaries" / "Win64" / "ShooterGameServer.exe",
      server_folder / "ShooterGameServer.exe",
  };
  const fs::path* chosen = &candidates[0];
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::exists(candidate, ec)) {
      chosen = &candidate;
      break;
    }
  }
  std::string text = core::path_text(*chosen);
  return platform::is_valid_utf8(text) ? text : "ShooterGameServer.exe";
}

std::string ark_start_bat(const json&, const std::string&, bool) { return {}; }

}  // namespace zelvin::steam
