#include "process/launch_recipes.h"

namespace zelvin::process {

LaunchRecipe launch_recipe_for(core::Game game) {
  switch (game) {
    case core::Game::minecraft:
      return &launch_minecraft;
    case core::Game::ark:
      return &launch_ark;
    case core::Game::palworld:
    case core::Game::other:
      return &launch_start_bat;
    case core::Game::drive:
      return nullptr;
  }
  return nullptr;
}

std::string launch_unavailable_text(core::Game game) {
  return "Le démarrage des serveurs " + std::string(core::game_label(game)) + " n'est pas encore disponible.";
}

}  // namespace zelvin::process
