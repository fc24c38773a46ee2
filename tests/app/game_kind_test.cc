#include "app/game_kind.h"

#include <gtest/gtest.h>

namespace zelvin {
namespace {

TEST(GameKindTest, TheRegistryHoldsTheFourKindsInOrderAndMatchesIdsExactly) {
  app::set_kind_registry(app::default_kind_registry());
  auto kinds = app::default_kind_registry()();
  ASSERT_EQ(kinds.size(), 4u);
  const std::pair<const char*, const char*> expected[] = {
      {"minecraft", "Minecraft Java Edition"},
      {"palworld", "Palworld"},
      {"ark", "ARK: Survival Evolved"},
      {"nextcloud", "Nextcloud \xE2\x80\x94 Drive familial"},
  };
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i]->id(), expected[i].first);
    EXPECT_EQ(kinds[i]->display_name(), expected[i].second);
    auto found = app::find_game_kind(expected[i].first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), expected[i].first);
  }
  for (const char* id : {"Minecraft", "terraria", "", "ark ", " ark", "nextcloud\n"}) {
    EXPECT_EQ(app::find_game_kind(id), nullptr) << id;
  }
}

}  // namespace
}  // namespace zelvin
