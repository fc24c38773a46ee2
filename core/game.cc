#include "core/game.h"

#include "core/record_fields.h"

namespace zelvin::core {

Game parse_game(std::string_view id) {
  if (id == "minecraft") return Game::minecraft;
  if (id == "ark") return Game::ark;
  if (id == "palworld") return Game::palworld;
  if (id == "nextcloud") return Game::drive;
  return Game::other;
}

Game record_game(const json& record) { return parse_game(text_or(record, "game", "minecraft")); }

bool is_drive(Game game) {
  switch (game) {
    case Game::drive:
      return true;
    case Game::minecraft:
    case Game::ark:
    case Game::palworld:
    case Game::other:
      return false;
  }
  return false;
}

std::string_view game_label(Game game) {
  switch (game) {
    case Game::minecraft:
      return "Minecraft";
    case Game::ark:
      return "ARK";
    case Game::palworld:
      return "Palworld";
    case Game::drive:
      return "Nextcloud";
    case Game::other:
      return "";
  }
  return "";
}

}  // namespace zelvin::core
