// Each kind's install hands over to its game's installer.
#include "app/game_kinds.h"

#include "drive/install_nextcloud.h"
#include "minecraft/install.h"
#include "steam/game_installs.h"

namespace zelvin::app {
InstallOperation MinecraftKind::install(json config, std::filesystem::path folder) const {
  return [config = std::move(config), folder = std::move(folder)] { return minecraft::install_minecraft(config, folder); };
}

InstallOperation PalworldKind::install(json config, std::filesystem::path folder) const {
  return [config = std::move(config), folder = std::move(folder)] { return steam::install_palworld(config, folder); };
}

InstallOperation ArkKind::install(json config, std::filesystem::path folder) const {
  return [config = std::move(config), folder = std::move(folder)] { return steam::install_ark(config, folder); };
}

InstallOperation NextcloudKind::install(json config, std::filesystem::path folder) const {
  return [config = std::move(config), folder = std::move(folder)] { return drive::install_nextcloud(config, folder); };
}

}  // namespace zelvin::app
