// Values that would change a settings file, a start script or ARK's launch query are
// refused, by every builder that would write them; everything else goes through.
#include <gtest/gtest.h>

#include "steam/ark_start_script.h"
#include "steam/palworld_start_script.h"
#include "steam/setting_refusals.h"
#include "tests/support/scoped_env.h"

namespace zelvin::steam {
namespace {

struct Case {
  const char* game;
  json settings;
  const char* refusal;  // nullptr: accepted
};

TEST(SettingRefusals, OneTableForBothGames) {
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", std::nullopt);
  const char* QUERY = "ne peut pas contenir de « ? » ni de guillemets (\").";
  const char* LINE = "ne peut pas contenir de retour à la ligne.";
  const char* QUOTE = "ne peut pas contenir de guillemets (\").";
  const Case cases[] = {
      {"ark", {{"admin_password", "x?MaxPlayers=200"}}, QUERY},
      {"ark", {{"password", "a\"b"}}, QUERY},
      {"ark", {{"name", "Mon?Serveur"}}, QUERY},
      {"ark", {{"map", "TheIsland?listen"}}, QUERY},
      {"ark", {{"rcon_password", "r?c"}}, QUERY},
      {"ark", {{"name", "ligne\nsuivante"}}, LINE},
      {"ark", {{"motd", "Salut\r\n[ServerSettings]"}}, LINE},
      {"ark", {{"active_event", "a\nb"}}, LINE},
      {"ark", {{"motd", "Tout va bien ? Oui \"vraiment\""}}, nullptr},
      {"ark", {{"name", "Chez Léa & Co 100%"}, {"password", "p^a|s<s>"}}, nullptr},
      {"ark", {{"admin_password", 12}}, nullptr},
      {"palworld", {{"name", "Le \"meilleur\""}}, QUOTE},
      {"palworld", {{"motd", "desc\"),AdminPassword=(\"x"}}, QUOTE},
      {"palworld", {{"password", "a\nb"}}, LINE},
      {"palworld", {{"death_penalty", "None,bIsPvP=True"}}, "ne peut pas contenir de virgule"},
      {"palworld", {{"death_penalty", "All"}, {"name", "Pal, le serveur (v2) ?"}}, nullptr},
  };
  for (const Case& c : cases) {
    const bool ark = std::string(c.game) == "ark";
    const Result<void> checked = ark ? check_ark_settings(c.settings) : check_palworld_settings(c.settings);
    const Result<std::string> bat = ark ? ark_start_bat(c.settings, "C:\\S.exe", false)
                                        : palworld_start_bat(c.settings, "C:\\P.exe");
    if (c.refusal == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.settings << " " << checked.error();
      EXPECT_TRUE(bat.ok()) << c.settings;
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.settings;
    EXPECT_NE(checked.error().find(c.refusal), std::string::npos) << checked.error();
    EXPECT_TRUE(checked.error().starts_with("Le champ « ")) << checked.error();
    ASSERT_FALSE(bat.ok()) << c.settings;
    EXPECT_EQ(bat.error(), checked.error());
  }
}

TEST(SettingRefusals, ADefaultPasswordFromTheEnvironmentIsCheckedToo) {
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", "a?b");
  EXPECT_FALSE(check_ark_settings(json::object()).ok());
  EXPECT_TRUE(check_ark_settings({{"admin_password", "propre"}}).ok());
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
}

}  // namespace
}  // namespace zelvin::steam
