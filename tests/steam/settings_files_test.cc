// The settings files and start scripts of ARK and Palworld against golden texts, for the
// defaults and for a table of settings that moves every kind of value.
#include <gtest/gtest.h>
#include <clocale>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/text.h"
#include "steam/ark_settings_files.h"
#include "steam/ark_start_script.h"
#include "steam/palworld_settings_file.h"
#include "steam/palworld_start_script.h"
#include "tests/support/console_code_page.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_root.h"

namespace zelvin::steam {
namespace {

namespace fs = std::filesystem;

std::string golden(const std::string& name) {
  const fs::path file = fs::path(STEAM_GOLDEN_DIR) / name;
  if (getenv("ZELVIN_WRITE_GOLDEN")) return {};
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void expect_golden(const std::string& name, const std::string& actual) {
  if (getenv("ZELVIN_WRITE_GOLDEN")) {
    std::ofstream(fs::path(STEAM_GOLDEN_DIR) / name, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, golden(name)) << name;
}

class SettingsFiles : public ::testing::Test {
 protected:
  SettingsFiles() {
    testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
    testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", std::nullopt);
  }
  // The start scripts as a Western console holds them, whatever this system's code page.
  const testkit::TempRoot root_{[](core::Environment& env) { env.batch_text_check = testkit::western_console_holds; }};
};

const json ARK_CHANGED = {
    {"name", "Chez Léa & Co"}, {"password", "entrée%1"}, {"admin_password", "Adm1n"}, {"rcon_password", "Rc0n"},
    {"rcon_enabled", false},   {"max_players", 10},      {"motd", ""},             {"map", "Ragnarok"},
    {"pvp", false},            {"hud", false},           {"auto_destroy_old_structures", true},
    {"xp_multiplier", 2},      {"difficulty_offset", 1.5}, {"kick_idle_period", -3}, {"max_tribe_size", 6},
    {"max_tribe_logs", 1e2},   {"structure_resistance", 0.5}, {"structure_resistance_multiplier", 0.25},
    {"player_item_weight_mult", 3}, {"structure_decay_multiplier", 4}, {"prevent_dino_tame_fill", true},
    {"active_event", "WinterWonderland"}, {"show_map", "false"}, {"dino_harvesting_damage_mult", 1},
};

const json PALWORLD_CHANGED = {
    {"name", "Île 50%"},     {"motd", ""},            {"admin_password", "Adm1n"}, {"password", "secret"},
    {"rcon_enabled", true},  {"rcon_password", "Rc0n"}, {"max_players", 8.5},      {"capture_rate", 2},
    {"egg_hatch_time", 24},  {"guild_max_players", 10}, {"death_penalty", "Item"}, {"pvp", true},
    {"invader_enemy", false}, {"base_camp_max", -1},   {"work_speed", 0.3},        {"backup_save", false},
};

TEST_F(SettingsFiles, ArkFilesMatchTheirGoldenTexts) {
  const std::string exe = "C:\\Zelvin\\servers\\Arche\\ShooterGame\\Binaries\\Win64\\ShooterGameServer.exe";
  const std::pair<const char*, json> cases[] = {{"ark_default", json::object()},
                                                {"ark_changed", ARK_CHANGED},
                                                {"ark_not_an_object", json::array({1, 2})}};
  for (const auto& [name, settings] : cases) {
    const std::string gus = ark_game_user_settings_ini(settings);
    const std::string game = ark_game_ini(settings);
    EXPECT_EQ(platform::split_lines(gus).size(), 110u) << name;
    EXPECT_EQ(platform::split_lines(game).size(), 48u) << name;
    EXPECT_EQ(gus.find('\r'), std::string::npos);
    expect_golden(std::string(name) + ".GameUserSettings.ini", gus);
    expect_golden(std::string(name) + ".Game.ini", game);
    for (bool console : {false, true}) {
      Result<std::string> bat = ark_start_bat(settings, exe, console);
      ASSERT_TRUE(bat) << bat.error();
      expect_golden(std::string(name) + (console ? ".console.bat" : ".background.bat"), *bat);
    }
  }
}

TEST_F(SettingsFiles, PalworldFilesMatchTheirGoldenTexts) {
  const std::string exe = "C:\\Zelvin\\servers\\Pal\\PalServer.exe";
  const std::pair<const char*, json> cases[] = {{"palworld_default", json::object()},
                                                {"palworld_changed", PALWORLD_CHANGED}};
  for (const auto& [name, settings] : cases) {
    const std::string ini = palworld_settings_ini(settings);
    EXPECT_EQ(platform::split_lines(ini).size(), 2u);
    expect_golden(std::string(name) + ".PalWorldSettings.ini", ini);
    Result<std::string> bat = palworld_start_bat(settings, exe);
    ASSERT_TRUE(bat) << bat.error();
    expect_golden(std::string(name) + ".start.bat", *bat);
  }
}

// The Linux window's toolkit sets the C locale from the environment; under a French one
// the numbers in the files must still be written with a decimal point.
TEST_F(SettingsFiles, NumbersKeepTheirDecimalPointUnderAFrenchLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* french = nullptr;
  for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "French_France.1252", "fr-FR"}) {
    if (std::setlocale(LC_ALL, name)) {
      french = name;
      break;
    }
  }
#ifdef _WIN32
  if (!french) GTEST_SKIP() << "this system has no French locale";
#else
  ASSERT_NE(french, nullptr) << "no French locale: scripts/setup generates fr_FR.UTF-8";
#endif
  EXPECT_STREQ(std::localeconv()->decimal_point, ",") << french;
  const std::string gus = ark_game_user_settings_ini(ARK_CHANGED);
  const std::string game = ark_game_ini(ARK_CHANGED);
  const std::string pal = palworld_settings_ini(PALWORLD_CHANGED);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(gus, golden("ark_changed.GameUserSettings.ini"));
  EXPECT_EQ(game, golden("ark_changed.Game.ini"));
  EXPECT_EQ(pal, golden("palworld_changed.PalWorldSettings.ini"));
}

TEST_F(SettingsFiles, PasswordDefaultsComeFromTheApplicationSettings) {
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", "AutreAdmin");
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", "AutreRcon");
  EXPECT_NE(ark_game_user_settings_ini(json::object()).find("ServerAdminPassword=AutreAdmin\nRCONEnabled"),
            std::string::npos);
  EXPECT_NE(ark_launch_query(json::object()).find("?RCONPassword=AutreRcon?"), std::string::npos);
  EXPECT_NE(palworld_settings_ini(json::object()).find(",AdminPassword=\"AutreAdmin\","), std::string::npos);
}

TEST_F(SettingsFiles, WholeNumbersTakeOnlyPlainNonNegativeIntegers) {
  for (const json& players :
       {json(10.5), json(-3), json::parse("1e2"), core::read_json("-0"), json("10"), json(nullptr)}) {
    const json settings = {{"max_players", players}};
    EXPECT_NE(ark_game_user_settings_ini(settings).find("\nMaxPlayers=20\n"), std::string::npos) << players;
    EXPECT_NE(ark_launch_query(settings).find("?MaxPlayers=20"), std::string::npos) << players;
    EXPECT_NE(palworld_settings_ini(settings).find(",ServerPlayerMaxNum=16,"), std::string::npos) << players;
  }
}

TEST_F(SettingsFiles, ExecutableLookupsPreferTheirFirstCandidate) {
  testkit::TempDir dir;
  const fs::path f = dir.path();
  const fs::path ark_win64 = f / "ShooterGame" / "Binaries" / "Win64" / "ShooterGameServer.exe";
  EXPECT_EQ(find_ark_server_exe(f), ark_win64.string());
  fs::create_directories(f / "ShooterGameServer.exe");
  EXPECT_EQ(find_ark_server_exe(f), (f / "ShooterGameServer.exe").string());
  fs::create_directories(ark_win64);
  EXPECT_EQ(find_ark_server_exe(f), ark_win64.string());

  const fs::path win64 = f / "Pal" / "Binaries" / "Win64";
  EXPECT_EQ(find_palserver_exe(f), (f / "PalServer.exe").string());
  fs::create_directories(win64 / "PalServer-Win64-Shipping-Cmd.exe");
  EXPECT_EQ(find_palserver_exe(f), (win64 / "PalServer-Win64-Shipping-Cmd.exe").string());
  fs::create_directories(win64 / "PalServer-Win64-Test-Cmd.exe");
  EXPECT_EQ(find_palserver_exe(f), (win64 / "PalServer-Win64-Test-Cmd.exe").string());
  fs::create_directories(f / "PalServer.exe");
  EXPECT_EQ(find_palserver_exe(f), (f / "PalServer.exe").string());
}

}  // namespace
}  // namespace zelvin::steam
