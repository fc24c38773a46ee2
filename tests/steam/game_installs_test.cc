// The two installs through their stages, with stand-ins of SteamCMD and the runtimes.
#include <gtest/gtest.h>

#include "steam/ark_settings_files.h"
#include "steam/game_installs.h"
#include "steam/palworld_settings_file.h"
#include "platform/utf8_path.h"
#include "steam/runtime_prerequisites.h"
#include "tests/steam/steam_fixture.h"
#include "tests/support/console_code_page.h"
#include "tests/support/scoped_env.h"

namespace zelvin::steamtest {
namespace {

namespace fs = std::filesystem;

class GameInstalls : public SteamTest {
 protected:
  GameInstalls() {
    testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
    write_file(root_.root() / "dx_installed.marker", "ok");
  }
};

TEST_F(GameInstalls, AnInstallWithoutSettingsWritesCompleteFilesAndLeavesNoProgress) {
  install_steamcmd("codes 0");
  const fs::path ark = server_folder("Arche");
  fs::create_directories(steam::ark_config_folder(ark));
  write_file(steam::ark_config_folder(ark) / "Game.ini", "old");
  ASSERT_TRUE(steam::install_ark({{"game", "ark"}}, ark).ok());
  EXPECT_EQ(read_file(steam::ark_config_folder(ark) / "GameUserSettings.ini"),
            steam::ark_game_user_settings_ini(json::object()));
  EXPECT_EQ(read_file(steam::ark_config_folder(ark) / "Game.ini"), steam::ark_game_ini(json::object()));
  EXPECT_TRUE(read_file(ark / "start.bat").starts_with("@echo off\r\nstart \"ARK\" /B /WAIT "));
  EXPECT_FALSE(fs::exists(ark / "install_progress.json"));
  // The VCRedist check failed (nothing served), the install went on: SteamCMD ran at 15.
  EXPECT_EQ(json::parse(read_file(steamcmd_dir() / "progress.1"))["msg"],
            "Téléchargement ARK via SteamCMD (~15 Go, 30-60 min)...");
  EXPECT_NE(read_file(steamcmd_dir() / "args.1").find("\n376030\n"), std::string::npos);

  const fs::path pal = server_folder("Pal");
  ASSERT_TRUE(steam::install_palworld({{"game", "palworld"}, {"name", "Pal"}}, pal).ok());
  EXPECT_EQ(read_file(steam::palworld_config_folder(pal) / "PalWorldSettings.ini"),
            steam::palworld_settings_ini({{"name", "Pal"}}));
  EXPECT_FALSE(fs::exists(pal / "install_progress.json"));
}

TEST_F(GameInstalls, ASteamcmdFailureIsTheAnswerAndTheLastRecordStays) {
  install_steamcmd("codes 8");
  const fs::path pal = server_folder("Pal");
  const Result<void> got = steam::install_palworld({{"game", "palworld"}}, pal);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "SteamCMD a échoué après 3 tentative(s) (code 8). Vérifie ta connexion internet.");
  EXPECT_EQ(json::parse(read_file(pal / "install_progress.json"))["step"], 75);
  EXPECT_FALSE(fs::exists(pal / "start.bat"));
}

TEST_F(GameInstalls, ARefusedSettingStopsTheInstallBeforeAnything) {
  install_steamcmd("codes 0");
  const fs::path ark = server_folder("Arche");
  const Result<void> got = steam::install_ark({{"game", "ark"}, {"password", "x?MaxPlayers=200"}}, ark);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Le champ « mot de passe » ne peut pas contenir de « ? » ni de guillemets (\").");
  EXPECT_FALSE(fs::exists(steamcmd_dir() / "runs.txt"));
  EXPECT_FALSE(fs::exists(ark / "install_progress.json"));
  EXPECT_FALSE(fs::exists(ark / "ShooterGame"));
}

// A value that start.bat can't hold in the console's code page, in the settings or in the
// server folder's path, is refused before SteamCMD downloads gigabytes.
TEST_F(GameInstalls, WhatCmdCantReadInStartBatStopsTheInstallBeforeAnything) {
  core::Environment env = core::environment();
  env.batch_text_check = testkit::western_console_holds;
  core::set_environment(env);
  install_steamcmd("codes 0");
  const fs::path ark = server_folder("Arche");
  const Result<void> by_name = steam::install_ark({{"game", "ark"}, {"name", "C\u0153ur"}}, ark);
  ASSERT_FALSE(by_name.ok());
  EXPECT_TRUE(by_name.error().starts_with("Le champ « nom du serveur » contient « \u0153 »")) << by_name.error();
  EXPECT_FALSE(fs::exists(ark / "ShooterGame"));
  EXPECT_FALSE(fs::exists(ark / "install_progress.json"));

  const fs::path pal = root_.servers() / platform::utf8_path("Pal\u2019s");
  fs::create_directories(pal);
  const Result<void> by_path = steam::install_palworld({{"game", "palworld"}, {"name", "Pal"}}, pal);
  ASSERT_FALSE(by_path.ok());
  EXPECT_TRUE(by_path.error().starts_with("Le chemin du serveur « ")) << by_path.error();
  EXPECT_FALSE(fs::exists(pal / "Pal"));
  EXPECT_FALSE(fs::exists(pal / "install_progress.json"));
  EXPECT_FALSE(fs::exists(steamcmd_dir() / "runs.txt")) << "SteamCMD never ran";
}

}  // namespace
}  // namespace zelvin::steamtest
