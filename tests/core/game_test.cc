#include "core/game.h"

#include <gtest/gtest.h>

namespace zelvin::core {
namespace {

TEST(Game, ParsedFromTheRecordsText) {
  const std::pair<const char*, Game> cases[] = {
      {"minecraft", Game::minecraft}, {"ark", Game::ark},     {"palworld", Game::palworld},
      {"nextcloud", Game::drive},     {"drive", Game::other}, {"Minecraft", Game::other},
      {"", Game::other},              {"satisfactory", Game::other},
  };
  for (const auto& [text, game] : cases) EXPECT_EQ(parse_game(text), game) << text;
}

TEST(Game, ARecordWithoutAGameTextIsMinecraft) {
  EXPECT_EQ(record_game(json::object()), Game::minecraft);
  EXPECT_EQ(record_game(json{{"game", 3}}), Game::minecraft);
  EXPECT_EQ(record_game(json{{"game", "ark"}}), Game::ark);
  EXPECT_EQ(record_game(json{{"game", "valheim"}}), Game::other);
  EXPECT_EQ(game_label(Game::drive), "Nextcloud");
}

}  // namespace
}  // namespace zelvin::core
