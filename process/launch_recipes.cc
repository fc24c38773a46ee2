#include "process/launch_recipes.h"

namespace zelvin::process {

LaunchRecipe launch_recipe_for(std::string_view game) {
  if (game == "minecraft") return &launch_minecraft;
  if (game == "ark") return &launch_ark;
  return &launch_start_bat;
}

std::string launch_unavailable_text(std::string_view game_display_name) {
  return "Le démarrage des serveurs " + std::string(game_display_name) + " n'est pas encore disponible.";
}

}  // namespace zelvin::process
