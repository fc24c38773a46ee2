// Values that would change a settings file, a start script or ARK's launch query are
// refused, by every builder that would write them; everything else goes through.
#include <gtest/gtest.h>

#include "steam/ark_start_script.h"
#include "steam/palworld_start_script.h"
#include "steam/setting_refusals.h"
#include "tests/support/console_code_page.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace zelvin::steam {
namespace {

// A game other than "ark" is treated as Palworld by the loop, so a misspelt name would silently
// test the wrong builder.
struct Case {
  const char* game;
  json settings;
  const char* refusal;  // nullptr: accepted
};

TEST(SettingRefusals, OneTableForBothGames) {
  // Passwords missing from the settings fall back to these variables, so a value set on the
  // machine could have a case refused for a field it doesn't mention.
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", std::nullopt);
  // These are the ends of the messages without the field's name, which lets one text serve for
  // several fields.
  const char* QUERY = "ne peut pas contenir de « ? » ni de guillemets (\").";
  const char* LINE = "ne peut pas contenir de retour à la ligne.";
  const char* QUOTE = "ne peut pas contenir de guillemets (\").";
  const char* CONTROL = "ne peut pas contenir de caractère de contrôle.";
  const char* BACKSLASH = "ne peut pas contenir de barre oblique inverse (\\).";
  // The same character can be fine in one field and refused in another. ARK takes "?" and quotes
  // in motd but not in name, and backslashes that Palworld refuses. A comma is refused in
  // death_penalty, where "None,bIsPvP=True" would read as a second setting, yet accepted in a
  // Palworld name. A tab passes, so "a\tb\x01" is refused for its last character.
  const Case cases[] = {
      {"ark", {{"admin_password", "x?MaxPlayers=200"}}, QUERY},
      {"ark", {{"password", "a\"b"}}, QUERY},
      {"ark", {{"name", "Mon?Serveur"}}, QUERY},
      {"ark", {{"map", "TheIsland?listen"}}, QUERY},
      {"ark", {{"rcon_password", "r?c"}}, QUERY},
      {"ark", {{"name", "ligne\nsuivante"}}, LINE},
      {"ark", {{"motd", "Salut\r\n[ServerSettings]"}}, LINE},
      {"ark", {{"active_event", "a\nb"}}, LINE},
      {"ark", {{"name", "bip\x07"}}, CONTROL},
      {"ark", {{"motd", "a\x1B[31m"}}, CONTROL},
      {"ark", {{"motd", "a\x7F\nb"}}, LINE},  // a line break among them is named
      {"ark", {{"name", "C:\\Jeux"}, {"motd", "a\\\"b\\"}}, nullptr},
      {"ark", {{"motd", "Tout va bien ? Oui \"vraiment\""}}, nullptr},
      {"ark", {{"name", "Chez Léa & Co 100%"}, {"password", "p^a|s<s>"}}, nullptr},
      {"ark", {{"admin_password", 12}}, nullptr},
      {"palworld", {{"name", "Le \"meilleur\""}}, QUOTE},
      {"palworld", {{"motd", "desc\"),AdminPassword=(\"x"}}, QUOTE},
      {"palworld", {{"password", "a\nb"}}, LINE},
      {"palworld", {{"password", "a\tb\x01"}}, CONTROL},
      {"palworld", {{"name", "Serveur\\"}}, BACKSLASH},
      {"palworld", {{"motd", "desc\\,AdminPassword=x"}}, BACKSLASH},
      {"palworld", {{"admin_password", "\\"}}, BACKSLASH},
      {"palworld", {{"password", "mot\\de\\passe"}}, BACKSLASH},
      {"palworld", {{"rcon_password", "r\\"}}, BACKSLASH},
      {"palworld", {{"name", "tab\tici"}}, nullptr},
      {"palworld", {{"death_penalty", "None,bIsPvP=True"}}, "ne peut pas contenir de virgule"},
      {"palworld", {{"death_penalty", "All"}, {"name", "Pal, le serveur (v2) ?"}}, nullptr},
  };
  for (const Case& c : cases) {
    const bool ark = std::string(c.game) == "ark";
    const Result<void> checked = ark ? check_ark_settings(c.settings) : check_palworld_settings(c.settings);
    // The same settings go through the script builder as well, so a builder that skipped the check
    // would be caught here.
    const Result<std::string> bat = ark ? ark_start_bat(c.settings, "C:\\S.exe", false)
                                        : palworld_start_bat(c.settings, "C:\\P.exe");
    if (c.refusal == nullptr) {
      // What follows << is evaluated only when the expectation fails, so error() is not asked of
      // an accepted result.
      EXPECT_TRUE(checked.ok()) << c.settings << " " << checked.error();
      EXPECT_TRUE(bat.ok()) << c.settings;
      // The checks below search for the refusal text, which is a null pointer for an accepted
      // case.
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.settings;
    EXPECT_NE(checked.error().find(c.refusal), std::string::npos) << checked.error();
    EXPECT_TRUE(checked.error().starts_with("Le champ « ")) << checked.error();
    ASSERT_FALSE(bat.ok()) << c.settings;
    // The builder must hand on the checker's message unchanged, so that the user reads the same
    // words whichever of them refused.
    EXPECT_EQ(bat.error(), checked.error());
  }
}

TEST(SettingRefusals, ADefaultPasswordFromTheEnvironmentIsCheckedToo) {
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", "a?b");
  // The empty object gives no admin password, so the default "a?b" is the one checked. In the next
  // line the record's own password takes its place and the bad default no longer matters.
  EXPECT_FALSE(check_ark_settings(json::object()).ok());
  EXPECT_TRUE(check_ark_settings({{"admin_password", "propre"}}).ok());
  // The variable belongs to the whole process, so leaving it set would reach the tests that run
  // after this one.
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
}

// What start.bat holds, its program path included, must be readable by cmd in the
// console's code page; the settings files alone are UTF-8 and hold anything.
TEST(SettingRefusals, WhatCmdCantReadInStartBat) {
  // The check is replaced by a fixed one, so the results don't depend on the console of the
  // machine that runs the tests. In the table below it accepts é and ß but not œ, €, the curly
  // apostrophe or the long dash.
  const testkit::TempRoot root([](core::Environment& env) { env.batch_text_check = testkit::western_console_holds; });
  const testkit::ScopedEnv admin("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  const testkit::ScopedEnv rcon("ZELVIN_DEFAULT_RCON_PASSWORD", std::nullopt);
  // Both paths are plain ASCII, so a refusal in a case that uses them can only come from its
  // settings.
  const std::string ARK_EXE = "C:\\Zelvin\\servers\\Arche\\ShooterGameServer.exe";
  const std::string PAL_EXE = "C:\\Zelvin\\servers\\Pal\\PalServer.exe";
  const std::string CMD = "un caractère que l'invite de commandes (cmd) de ce PC ne sait pas lire dans start.bat.";
  // For an ordinary field the message first quotes the character that can't be read, then goes on
  // with this. The password cases join CMD directly instead, so no part of a password is shown.
  const std::string UNREAD = " », " + CMD;
  const struct {
    const char* game;
    json settings;
    std::string exe;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"ark", {{"name", "Chez L\u00e9a"}, {"password", "stra\u00dfe"}}, ARK_EXE, ""},
      {"ark", {{"name", "C\u0153ur"}}, ARK_EXE, "Le champ « nom du serveur » contient « \u0153" + UNREAD},
      {"ark", {{"map", "Carte\u2019"}}, ARK_EXE, "Le champ « carte » contient « \u2019" + UNREAD},
      {"ark", {{"password", "5\u20ac"}}, ARK_EXE, "Le champ « mot de passe » contient " + CMD},
      {"ark", {{"admin_password", "a\u2014b"}}, ARK_EXE, "Le champ « mot de passe admin » contient " + CMD},  // a password: not shown
      {"ark", {{"rcon_password", "\U0001F600"}}, ARK_EXE, "Le champ « mot de passe RCON » contient " + CMD},
      {"ark", {{"motd", "C\u0153ur \u20ac"}, {"active_event", "\u2014"}}, ARK_EXE, ""},  // settings files only
      {"palworld", {{"motd", "Bienvenue \u2014 ici"}}, PAL_EXE, "Le champ « description » contient « \u2014" + UNREAD},
      {"palworld", {{"name", "\u0152uvre"}}, PAL_EXE, "Le champ « nom du serveur » contient « \u0152" + UNREAD},
      {"palworld", {{"password", "5\u20ac"}}, PAL_EXE, "Le champ « mot de passe » contient " + CMD},
      {"palworld", {{"rcon_password", "\u20ac"}, {"death_penalty", "\u0153"}}, PAL_EXE, ""},  // not in start.bat
      {"palworld", json::object(), "C:\\Zelvin\\servers\\Pal\u2019s\\PalServer.exe",
       "Le chemin du serveur « C:\\Zelvin\\servers\\Pal\u2019s\\PalServer.exe » contient « \u2019" + UNREAD},
  };
  for (const auto& c : cases) {
    const bool ark = std::string(c.game) == "ark";
    const Result<void> checked = ark ? check_ark_start_bat(c.settings, c.exe) : check_palworld_start_bat(c.settings, c.exe);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.ok()) << c.settings << " " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.settings;
      // The whole message is compared here, so the field's name and the quoted character are
      // checked along with the reason.
      EXPECT_EQ(checked.error(), c.refusal);
    }
  }

  // The settings are empty and the path is readable, which leaves the default password as the only
  // possible reason for the refusal.
  const testkit::ScopedEnv euro_admin("ZELVIN_DEFAULT_ADMIN_PASSWORD", "5\u20ac");
  EXPECT_FALSE(check_palworld_start_bat(json::object(), PAL_EXE).ok()) << "the default password goes into start.bat too";
}

}  // namespace
}  // namespace zelvin::steam
