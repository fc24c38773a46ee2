// The two installs through their stages, with stand-ins of SteamCMD and the runtimes.
#include <gtest/gtest.h>

#include "core/record_fields.h"
#include "steam/ark_settings_files.h"
#include "steam/game_installs.h"
#include "steam/palworld_settings_file.h"
#include "platform/utf8_path.h"
#include "steam/runtime_prerequisites.h"
#include "tests/steam/steam_fixture.h"
#include "tests/support/console_code_page.h"
#include "tests/support/progress_steps.h"
#include "tests/support/scoped_env.h"

namespace zelvin::steamtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* REG_INSTALLED =
    "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\r\n"
    "    Installed    REG_DWORD    0x1\r\n";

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
  // The VCRedist check failed (nothing served), the install went on: SteamCMD ran.
  EXPECT_EQ(json::parse(read_file(steamcmd_dir() / "progress.1"))["msg"], "⚙ Initialisation SteamCMD (tentative 1)...");
  EXPECT_NE(read_file(steamcmd_dir() / "args.1").find("\n376030\n"), std::string::npos);

  const fs::path pal = server_folder("Pal");
  ASSERT_TRUE(steam::install_palworld({{"game", "palworld"}, {"name", "Pal"}}, pal).ok());
  EXPECT_EQ(read_file(steam::palworld_config_folder(pal) / "PalWorldSettings.ini"),
            steam::palworld_settings_ini({{"name", "Pal"}, {"max_players", core::DEFAULT_MAX_PLAYERS}}));
  EXPECT_FALSE(fs::exists(pal / "install_progress.json"));
}

TEST_F(GameInstalls, ThePlayersNumberOfTheFilesIsTheOneTheRecordHolds) {
  // The creation records a whole number as given, and anything else as its default: the
  // files carry that same number, not Palworld's own default.
  install_steamcmd("codes 0");
  const struct {
    json given;
    const char* recorded;
  } cases[] = {{nullptr, "20"}, {8.5, "20"}, {"8", "20"}, {-1, "20"}, {8, "8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.dump());
    json config = {{"game", "palworld"}, {"name", "Pal"}};
    if (!c.given.is_null()) config["max_players"] = c.given;
    const fs::path pal = server_folder("Pal");
    ASSERT_TRUE(steam::install_palworld(config, pal).ok());
    const std::string players = c.recorded;
    const std::string ini = read_file(steam::palworld_config_folder(pal) / "PalWorldSettings.ini");
    EXPECT_TRUE(ini.starts_with("[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(ServerName=\"Pal\",")) << ini;
    EXPECT_NE(ini.find(",ServerPlayerMaxNum=" + players + ","), std::string::npos) << ini;
    EXPECT_NE(read_file(pal / "start.bat").find(" -players=" + players + " "), std::string::npos);
  }
}

TEST_F(GameInstalls, EachStageReportsItsStepAndText) {
  // The runtimes' own failures, as the installs meet them: nothing served, no marker.
  fs::remove(root_.root() / "dx_installed.marker");
  const std::string vc_failure = steam::ensure_vcredist().error();
  const std::string dx_failure = steam::ensure_directx().error();
  const std::string vc_warning = "⚠ VCRedist: " + vc_failure + " — continue quand même...";
  const std::string dx_warning = "⚠ DirectX: " + dx_failure + " — continue quand même...";
  const std::string init = "16 ⚙ Initialisation SteamCMD (tentative 1)...";
  const std::string retry = "15 ⟳ Tentative 2/3 (SteamCMD code 8, normal au 1er lancement)...";

  struct Case {
    const char* what;
    bool ark;
    bool runtimes_ready;
    const char* steamcmd_codes;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"ARK, runtimes in place", true, true, "0",
       {"5 Vérification des prérequis (VCRedist)...", "10 ✓ VCRedist OK", "11 Installation DirectX Runtime...",
        "14 ✓ DirectX OK", "15 Téléchargement ARK via SteamCMD (~15 Go, 30-60 min)...", init, "85 ✓ Serveur ARK téléchargé",
        "88 Vérification des fichiers...", "91 Génération de la configuration...",
        "96 Génération du script de démarrage...", "100 ✓ Installation ARK terminée !"}},
      {"ARK, runtimes failing, SteamCMD's first run updating itself", true, false, "8 0",
       {"5 Vérification des prérequis (VCRedist)...", "8 " + vc_warning, "11 Installation DirectX Runtime...",
        "13 " + dx_warning, "15 Téléchargement ARK via SteamCMD (~15 Go, 30-60 min)...", init, retry,
        "85 ✓ Serveur ARK téléchargé", "88 Vérification des fichiers...", "91 Génération de la configuration...",
        "96 Génération du script de démarrage...", "100 ✓ Installation ARK terminée !"}},
      {"Palworld, runtimes in place", false, true, "0",
       {"5 Vérification des prérequis (VCRedist)...", "10 ✓ VCRedist OK",
        "11 Installation DirectX Runtime (~95 Mo, 1-2 min)...", "14 ✓ DirectX Runtime OK",
        "15 Téléchargement de SteamCMD...", init, "85 ✓ Serveur Palworld téléchargé", "88 Vérification des fichiers...",
        "92 Génération de la configuration...", "96 Génération du script de démarrage...",
        "100 ✓ Installation terminée !"}},
      {"Palworld, runtimes failing", false, false, "0",
       {"5 Vérification des prérequis (VCRedist)...", "8 " + vc_warning,
        "11 Installation DirectX Runtime (~95 Mo, 1-2 min)...", "13 " + dx_warning,
        "15 Téléchargement de SteamCMD...", init, "85 ✓ Serveur Palworld téléchargé", "88 Vérification des fichiers...",
        "92 Génération de la configuration...", "96 Génération du script de démarrage...",
        "100 ✓ Installation terminée !"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(steamcmd_dir() / "runs.txt");
    install_steamcmd(std::string("codes ") + c.steamcmd_codes);
    answer_reg(c.runtimes_ready ? REG_INSTALLED : "");
    fs::remove(root_.root() / "dx_installed.marker");
    if (c.runtimes_ready) write_file(root_.root() / "dx_installed.marker", "ok");
    const fs::path folder = server_folder("Serveur" + std::to_string(n++));
    const testkit::ProgressSteps steps(folder);
    const json config = {{"game", c.ark ? "ark" : "palworld"}};
    const Result<void> got = c.ark ? steam::install_ark(config, folder) : steam::install_palworld(config, folder);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(steps.seen(), c.steps);
  }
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

// SteamCMD can end with 0 without having installed the files: the install then stops
// before any settings file or start.bat, naming the program the start would look for.
TEST_F(GameInstalls, AServerProgramMissingAfterSteamcmdFailsTheInstall) {
  const std::string after = " dans le dossier du serveur. Vérifie ta connexion internet et l'espace disque, puis réessaie.";
  const std::string ark_missing = "SteamCMD s'est terminé sans installer ShooterGameServer.exe" + after;
  const std::string pal_missing = "SteamCMD s'est terminé sans installer PalServer.exe" + after;
  struct Case {
    const char* what;
    bool ark;
    const char* installs;    // what the SteamCMD run that ends with 0 leaves
    std::string error;       // empty: the install succeeds and start.bat names `program`
    const char* program;
  };
  const Case cases[] = {
      {"ARK, nothing", true, "installs", ark_missing, ""},
      {"ARK, another program only", true, "installs ShooterGame/Binaries/Win64/Other.exe", ark_missing, ""},
      {"ARK, the program at the folder's top", true, "installs ShooterGameServer.exe", "", "ShooterGameServer.exe"},
      {"Palworld, nothing", false, "installs", pal_missing, ""},
      {"Palworld, game files without a program", false, "installs Pal/Content/Paks/Pal-Windows.pak", pal_missing, ""},
      {"Palworld, the Win64 console program only", false,
       "installs Pal/Binaries/Win64/PalServer-Win64-Shipping-Cmd.exe", "", "PalServer-Win64-Shipping-Cmd.exe"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_steamcmd(std::string("codes 0\n") + c.installs);
    const fs::path folder = server_folder("Vide" + std::to_string(n++));
    const json config = {{"game", c.ark ? "ark" : "palworld"}};
    const Result<void> got = c.ark ? steam::install_ark(config, folder) : steam::install_palworld(config, folder);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_NE(read_file(folder / "start.bat").find(c.program), std::string::npos) << read_file(folder / "start.bat");
      continue;
    }
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_FALSE(fs::exists(folder / "start.bat"));
    EXPECT_FALSE(fs::exists(c.ark ? steam::ark_config_folder(folder) : steam::palworld_config_folder(folder)));
    const json last = json::parse(read_file(folder / "install_progress.json"));
    EXPECT_EQ(last["step"], 88);
    EXPECT_EQ(last["msg"], "Vérification des fichiers...");
  }
}

}  // namespace
}  // namespace zelvin::steamtest
