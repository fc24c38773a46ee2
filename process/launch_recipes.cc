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

}  // namespace zelvin::process
