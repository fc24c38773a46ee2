#include "app/game_kind.h"

#include <mutex>

#include "app/game_kinds.h"

namespace zelvin::app {
namespace {

std::mutex registry_mutex;
KindRegistry& current_registry() {
  static KindRegistry registry = default_kind_registry();
  return registry;
}

}  // namespace

KindRegistry default_kind_registry() {
  return [] {
    std::vector<std::unique_ptr<GameKind>> kinds;
    kinds.push_back(std::make_unique<MinecraftKind>());
    kinds.push_back(std::make_unique<PalworldKind>());
    kinds.push_back(std::make_unique<ArkKind>());
    kinds.push_back(std::make_unique<NextcloudKind>());
    return kinds;
  };
}

void set_kind_registry(KindRegistry registry) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  current_registry() = registry ? std::move(registry) : default_kind_registry();
}

std::unique_ptr<GameKind> find_game_kind(const std::string& id) {
  KindRegistry registry;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry = current_registry();
  }
  for (std::unique_ptr<GameKind>& kind : registry()) {
    if (kind->id() == id) return std::move(kind);
  }
  return nullptr;
}

}  // namespace zelvin::app
