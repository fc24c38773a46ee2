#pragma once
// A kind of installable server. Kinds hold no state; install() builds the operation
// without running it, and the operation runs when called, on the caller's thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

// Ends in success or in a French text; called once.
using InstallOperation = std::function<Result<void>()>;

class GameKind {
 public:
  virtual ~GameKind() = default;
  virtual std::string id() const = 0;
  virtual std::string display_name() const = 0;
  virtual InstallOperation install(json config, std::filesystem::path folder) const = 0;
};

// The kind whose id equals `id` exactly, or nullptr. The registry is built anew per call.
std::unique_ptr<GameKind> find_game_kind(const std::string& id);

// The registry in order: MinecraftKind, PalworldKind, ArkKind, NextcloudKind. Tests put
// their own kinds in its place; an empty registry function restores the default one.
using KindRegistry = std::function<std::vector<std::unique_ptr<GameKind>>()>;
KindRegistry default_kind_registry();
void set_kind_registry(KindRegistry registry);

}  // namespace zelvin::app
