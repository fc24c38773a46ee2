#pragma once
// The four kinds of installable server, in registry order.

#include "app/game_kind.h"

namespace zelvin::app {

class MinecraftKind : public GameKind {
 public:
  std::string id() const override { return "minecraft"; }
  std::string display_name() const override { return "Minecraft Java Edition"; }
  InstallOperation install(json config, std::filesystem::path folder) const override;
};

class PalworldKind : public GameKind {
 public:
  std::string id() const override { return "palworld"; }
  std::string display_name() const override { return "Palworld"; }
  InstallOperation install(json config, std::filesystem::path folder) const override;
};

class ArkKind : public GameKind {
 public:
  std::string id() const override { return "ark"; }
  std::string display_name() const override { return "ARK: Survival Evolved"; }
  InstallOperation install(json config, std::filesystem::path folder) const override;
};

class NextcloudKind : public GameKind {
 public:
  std::string id() const override { return "nextcloud"; }
  std::string display_name() const override { return "Nextcloud \u2014 Drive familial"; }
  InstallOperation install(json config, std::filesystem::path folder) const override;
};

}  // namespace zelvin::app
