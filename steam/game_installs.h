#pragma once
// The installs of the two SteamCMD games into a server folder that create_server has
// made: runtimes, the dedicated server through SteamCMD, its settings files and start.bat,
// each stage reported in install_progress.json (removed once the install succeeds).

#include <filesystem>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::steam {

inline constexpr std::uint32_t ARK_APP_ID = 376030;
inline constexpr std::uint32_t PALWORLD_APP_ID = 2394010;

// `config` is the ServerConfig; settings it holds that would change a file or a script are
// refused before anything is done.
Result<void> install_ark(const json& config, const std::filesystem::path& folder);
Result<void> install_palworld(const json& config, const std::filesystem::path& folder);

}  // namespace zelvin::steam
