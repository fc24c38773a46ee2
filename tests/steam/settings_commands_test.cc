// The Options tab's ARK and Palworld commands: the record as it stands, and saves that
// merge into it and rebuild the game's files from the merged record.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <optional>
#include <thread>

#include "core/save_marks.h"
#include "core/server_meta.h"
#include "steam/ark_settings_files.h"
#include "steam/ark_start_script.h"
#include "steam/game_files.h"
#include "steam/palworld_settings_file.h"
#include "steam/palworld_start_script.h"
#include "steam/settings_commands.h"
#include "tests/steam/steam_fixture.h"
#include "tests/support/console_code_page.h"

namespace zelvin::steamtest {
namespace {

namespace fs = std::filesystem;

class SettingsCommands : public SteamTest {
 protected:
  // Puts a record on disk through the program's own writer and returns the server's folder. It
  // uses EXPECT because the ASSERT macros return without a value and can't stand in a function
  // that returns one.
  fs::path make(const std::string& name, const json& record) {
    const fs::path folder = server_folder(name);
    EXPECT_TRUE(core::write_meta(folder, record).ok());
    return folder;
  }
  // Reads the file anew at each call, so the tests compare what was really saved. A file that
  // isn't JSON makes parse throw, which fails the test.
  json record(const std::string& name) { return json::parse(read_file(root_.servers() / name / "zelvin.json")); }
};

TEST_F(SettingsCommands, ReadsAnswerTheWholeRecordOrNull) {
  const json ark = {{"name", "Arche"}, {"game", "ark"}, {"map", "Ragnarok"}, {"status", "offline"}};
  make("Arche", ark);
  EXPECT_EQ(steam::get_ark_settings("Arche"), ark);
  // The record says "ark", yet the Palworld command answers the same: reading neither filters by
  // game nor drops keys.
  EXPECT_EQ(steam::get_palworld_settings("Arche"), ark);
  write_file(server_folder("Tableau") / "zelvin.json", "[1, 2]");
  // Valid JSON that isn't an object is handed over as it stands; null is kept for what can't be
  // read or found.
  EXPECT_EQ(steam::get_palworld_settings("Tableau"), json::array({1, 2}));
  write_file(server_folder("Casse") / "zelvin.json", "{pas du json");
  // A file that doesn't parse, a server that doesn't exist and a name that leads out of the
  // servers folder all give the same null, with no error to tell them apart.
  for (const char* name : {"Casse", "Absent", "../Arche", ""}) {
    EXPECT_EQ(steam::get_ark_settings(name), json(nullptr)) << name;
  }
}

TEST_F(SettingsCommands, ArkSaveMergesAndRebuildsFromTheMergedRecord) {
  const fs::path folder = make("Arche", {{"name", "Arche"},
                                         {"game", "ark"},
                                         {"status", "online"},
                                         {"created_at", 1700000000},
                                         {"ram", 40},
                                         {"map", "Ragnarok"},
                                         {"xp_multiplier", 3}});
  // The first four keys try to change what a save must leave alone: name, game, status and
  // creation time keep their old values in the merged record. The other three are new to it and
  // are added.
  const json config = {{"name", "Autre"},      {"game", "palworld"}, {"status", "offline"}, {"created_at", 0},
                       {"max_players", 30},    {"pvp", false},       {"motd", nullptr}};
  ASSERT_EQ(steam::update_ark_settings("Arche", config).value(), "ok");
  const json merged = record("Arche");
  // A null in the save is stored as null and doesn't remove the key. The outer parentheses are
  // needed because the macro would otherwise split its arguments at the commas inside the braces.
  EXPECT_EQ(merged, (json{{"name", "Arche"}, {"game", "ark"}, {"status", "online"}, {"created_at", 1700000000},
                          {"ram", 40}, {"map", "Ragnarok"}, {"xp_multiplier", 3}, {"max_players", 30},
                          {"pvp", false}, {"motd", nullptr}}));
  const fs::path config_folder = steam::ark_config_folder(folder);
  // Each file is compared with its builder's output for the merged record, so a save that built
  // from the incoming settings alone would fail.
  EXPECT_EQ(read_file(config_folder / "GameUserSettings.ini"), steam::ark_game_user_settings_ini(merged));
  EXPECT_EQ(read_file(config_folder / "Game.ini"), steam::ark_game_ini(merged));
  // The save never mentions xp_multiplier, so this line can only come from the old record: 3 is
  // written as 3.000000. The line breaks on both sides make the search match the whole line.
  EXPECT_NE(read_file(config_folder / "Game.ini").find("\nXPMultiplier=3.000000\n"), std::string::npos);
  EXPECT_EQ(read_file(folder / "start.bat"), steam::ark_start_bat(merged, steam::find_ark_server_exe(folder), false).value());

  // The same save again changes nothing.
  ASSERT_EQ(steam::update_ark_settings("Arche", config).value(), "ok");
  EXPECT_EQ(record("Arche"), merged);
}

TEST_F(SettingsCommands, PalworldSaveWritesItsIniAndStartBat) {
  const fs::path folder = make("Pal", {{"name", "Pal"}, {"game", "palworld"}, {"capture_rate", 2}});
  ASSERT_EQ(steam::update_palworld_settings("Pal", {{"pvp", true}, {"password", "entre"}}).value(), "ok");
  const json merged = record("Pal");
  EXPECT_EQ(merged["capture_rate"], 2);
  const std::string ini = read_file(steam::palworld_config_folder(folder) / "PalWorldSettings.ini");
  EXPECT_EQ(ini, steam::palworld_settings_ini(merged));
  // capture_rate isn't part of the save either, so it shows the merge as well. The commas on both
  // sides rule out a longer key or a longer number.
  EXPECT_NE(ini.find(",PalCaptureRate=2.000000,"), std::string::npos);
  EXPECT_NE(ini.find(",bIsPvP=True,"), std::string::npos);
  EXPECT_EQ(read_file(folder / "start.bat"), steam::palworld_start_bat(merged, steam::find_palserver_exe(folder)).value());
}

// PalWorldSettings.ini takes 1 to 32 players: another number is refused and nothing is
// written, so the record never says what the file doesn't.
TEST_F(SettingsCommands, PalworldMaxPlayersOutsideTheFilesRangeIsRefused) {
  const json pal = {{"name", "Pal"}, {"game", "palworld"}, {"max_players", 8}};
  const fs::path folder = make("Pal", pal);
  const fs::path ini = steam::palworld_config_folder(folder) / "PalWorldSettings.ini";
  // 0 and 33 lie just outside the range. A fraction, a number in quotes and null get the same
  // message as a number that is too large or too small.
  for (const json& players : {json(-3), json(0), json(33), json(999), json(2.5), json("16"), json(nullptr)}) {
    // pvp is valid and sent along on purpose: the comparison with the old record below shows that
    // a refused save doesn't keep its good half.
    const Result<std::string> saved = steam::update_palworld_settings("Pal", {{"max_players", players}, {"pvp", true}});
    ASSERT_FALSE(saved.ok()) << players;
    EXPECT_EQ(saved.error(), "Le nombre de joueurs maximum doit être un nombre entier de 1 à 32.") << players;
    EXPECT_EQ(record("Pal"), pal) << players;
    // The file doesn't exist yet because no save has succeeded so far, so the refused values must
    // be tried before the accepted ones.
    EXPECT_FALSE(fs::exists(ini)) << players;
  }
  // Both ends of the range belong to it, and the record and the file must then give the same
  // number.
  for (const int players : {1, 32}) {
    ASSERT_EQ(steam::update_palworld_settings("Pal", {{"max_players", players}}).value(), "ok") << players;
    EXPECT_EQ(record("Pal")["max_players"], players);
    EXPECT_NE(read_file(ini).find(",ServerPlayerMaxNum=" + std::to_string(players) + ","), std::string::npos);
  }
}

TEST_F(SettingsCommands, RefusalsLoseNothing) {
  const json ark = {{"name", "Arche"}, {"game", "ark"}, {"map", "Ragnarok"}};
  const fs::path folder = make("Arche", ark);
  // The word is no real script; finding it unchanged at the end shows that no refused save rewrote
  // the file.
  write_file(folder / "start.bat", "avant");
  struct Case {
    std::string name;
    json config;
    std::string error;
  };
  // The refusals come from different steps: two from the values, one from settings that aren't an
  // object, and two from a server name that leads to no server. The last name points outside the
  // servers folder and is answered like an unknown one.
  const Case cases[] = {
      {"Arche", {{"admin_password", "x?MaxPlayers=200"}},
       "Le champ « mot de passe admin » ne peut pas contenir de « ? » ni de guillemets (\")."},
      {"Arche", {{"motd", "ligne\n[ServerSettings]"}}, "Le champ « message du jour » ne peut pas contenir de retour à la ligne."},
      {"Arche", json::array({1}), "Paramètres invalides."},
      {"Absent", {{"map", "TheCenter"}}, "Serveur \"Absent\" introuvable."},
      {"../Arche", {{"map", "TheCenter"}}, "Serveur \"../Arche\" introuvable."},
  };
  for (const Case& c : cases) {
    const Result<std::string> saved = steam::update_ark_settings(c.name, c.config);
    ASSERT_FALSE(saved.ok()) << c.config;
    EXPECT_EQ(saved.error(), c.error);
  }
  EXPECT_EQ(record("Arche"), ark);
  EXPECT_EQ(read_file(folder / "start.bat"), "avant");
  // Besides keeping the old files, a refusal must not start the game's folder tree, nor create a
  // folder for the unknown server.
  EXPECT_FALSE(fs::exists(folder / "ShooterGame"));
  EXPECT_FALSE(fs::exists(root_.servers() / "Absent"));

  const json pal = {{"name", "Pal"}, {"game", "palworld"}};
  make("Pal", pal);
  EXPECT_EQ(steam::update_palworld_settings("Pal", {{"name", "x"}, {"motd", "a\"b"}}).error(),
            "Le champ « description » ne peut pas contenir de guillemets (\").");
  // The valid pvp must not be stored when the description beside it is refused.
  EXPECT_EQ(steam::update_palworld_settings("Pal", {{"motd", "desc\\"}, {"pvp", true}}).error(),
            "Le champ « description » ne peut pas contenir de barre oblique inverse (\\).");
  EXPECT_EQ(record("Pal"), pal);
  EXPECT_FALSE(fs::exists(root_.servers() / "Pal" / "Pal"));
  EXPECT_FALSE(fs::exists(root_.servers() / "Pal" / "start.bat"));
}

// A save whose start.bat cmd couldn't read is refused, and nothing is written: the next
// start would otherwise run the old name and passwords while the page showed "ok".
TEST_F(SettingsCommands, WhatCmdCantReadInStartBatRefusesTheWholeSave) {
  // Only the text check is changed, on a copy of the current environment, so the fixture's other
  // settings stay as they are.
  core::Environment env = core::environment();
  env.batch_text_check = testkit::western_console_holds;
  core::set_environment(env);
  const json pal = {{"name", "Pal"}, {"game", "palworld"}, {"password", "ancien"}};
  const fs::path folder = make("Pal", pal);
  write_file(folder / "start.bat", "avant");
  const Result<std::string> saved = steam::update_palworld_settings("Pal", {{"password", "5\u20ac"}, {"pvp", true}});
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Le champ « mot de passe » contient un caractère")) << saved.error();
  // The old password is still in the record, so the record and start.bat go on saying the same.
  EXPECT_EQ(record("Pal"), pal);
  EXPECT_EQ(read_file(folder / "start.bat"), "avant");
  EXPECT_FALSE(fs::exists(folder / "Pal"));

  const json ark = {{"name", "Arche"}, {"game", "ark"}};
  const fs::path ark_folder = make("Arche", ark);
  EXPECT_TRUE(steam::update_ark_settings("Arche", {{"admin_password", "a\u2014b"}})
                  .error()
                  .starts_with("Le champ « mot de passe admin » contient un caractère"));
  EXPECT_EQ(record("Arche"), ark);
  EXPECT_FALSE(fs::exists(ark_folder / "start.bat"));

  // The settings files alone hold anything.
  ASSERT_EQ(steam::update_palworld_settings("Pal", {{"rcon_password", "5\u20ac"}}).value(), "ok");
  EXPECT_NE(read_file(folder / "start.bat"), "avant");
}

// A save whose game file can't be written answers why and leaves no mark: the failure has
// been told, so no start-up makes the files again over what the user has there.
TEST_F(SettingsCommands, AFileThatCantBeWrittenIsAnsweredAndLeavesNoMark) {
  using Save = Result<std::string> (*)(const std::string&, const json&);
  struct Case {
    const char* game;
    Save save;
    fs::path blocked;  // under the server folder; made a folder, so no file can replace it
    std::string error;
  };
  // The config folder is asked for with the bare name "S", which gives a path relative to the
  // servers folder. It is joined to that folder further down.
  const fs::path pal_ini = steam::palworld_config_folder("S") / "PalWorldSettings.ini";
  const Case cases[] = {
      {"palworld", steam::update_palworld_settings, pal_ini, "Erreur écriture PalWorldSettings.ini: "},
      {"ark", steam::update_ark_settings, steam::ark_config_folder("S") / "GameUserSettings.ini",
       "Erreur GameUserSettings.ini: "},
      {"ark", steam::update_ark_settings, steam::ark_config_folder("S") / "Game.ini", "Erreur Game.ini: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked.string());
    // The cases share one server name, so a path blocked by the case before would otherwise still
    // be in the way.
    fs::remove_all(server_folder("S"));
    const fs::path folder = make("S", {{"name", "S"}, {"game", c.game}, {"map", "Ragnarok"}});
    // The folder has an entry inside, so it isn't empty and a plain remove can't clear it to make
    // room for the file.
    fs::create_directories(folder.parent_path() / c.blocked / "kept");
    const Result<std::string> saved = c.save("S", {{"map", "TheCenter"}, {"pvp", true}});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().starts_with(c.error)) << saved.error();
    // The record is written before the game's files, so the new map is kept even though the save
    // answers with an error.
    EXPECT_EQ(record("S")["map"], "TheCenter");
    EXPECT_FALSE(core::save_was_cut(folder));
    // With a settings file missing, the save stops before start.bat, so no script appears for a
    // half-written configuration.
    EXPECT_FALSE(fs::exists(folder / "start.bat"));
  }
}

// A server that a deletion or a rename moved away is not made again by its files.
TEST_F(SettingsCommands, TheFilesAreNeverWrittenWhereTheServerFolderWent) {
  // This is only a path: the folder is never created, as if the server had been moved away before
  // its files were written.
  const fs::path gone = root_.servers() / "Parti";
  // The {} is where the cause goes. Only the first text names its step, so the check below also
  // shows that the writer stopped at the folder.
  const steam::GameFileErrors errors{"Erreur dossier config: {}", "{}", "{}", ""};
  // Both pointers stand in one braced list, which compiles only while the two writers have the
  // same signature.
  for (const auto write : {&steam::write_ark_files, &steam::write_palworld_files}) {
    const Result<void> written = write({{"name", "Parti"}}, gone, errors, {});
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().starts_with("Erreur dossier config: ")) << written.error();
    EXPECT_FALSE(fs::exists(gone));
  }
}

// Saves of one server take turns: one that comes while another is between its record and
// its files waits, and leaves that one's mark alone.
TEST_F(SettingsCommands, ASaveWaitsForTheOneBetweenItsRecordAndItsFiles) {
  const fs::path folder = make("Pal", {{"name", "Pal"}, {"game", "palworld"}, {"max_players", 4}});
  // Holding the turn here plays the part of a first save that is still under way. The optional
  // lets the test end that turn with reset() at a chosen moment, and in_place builds it inside
  // without a copy or a move.
  std::optional<core::SaveTurn> first(std::in_place, folder);
  // Written by one thread and read by the other, so it must be atomic.
  std::atomic<bool> answered{false};
  std::thread second([&] {
    EXPECT_EQ(steam::update_palworld_settings("Pal", {{"max_players", 24}}).value(), "ok");
    answered = true;
  });
  // Waits until the second save is in the queue. A save that didn't wait would set answered and
  // end this at once, and the record check below would then find 24 instead of 4.
  ASSERT_TRUE(eventually([&] { return answered || core::saves_waiting(folder) == 1; }));
  // The mark belongs to the turn held here, and the waiting save must not have cleared it.
  EXPECT_TRUE(core::save_was_cut(folder));
  EXPECT_EQ(record("Pal")["max_players"], 4);
  // The turn must end before the join: the second thread waits for it, so the other order would
  // block both threads for good.
  first.reset();
  second.join();
  const json saved = record("Pal");
  EXPECT_EQ(saved["max_players"], 24);
  // The file is compared with the record as it stands after both turns, so neither may lag behind
  // the other.
  EXPECT_EQ(read_file(steam::palworld_config_folder(folder) / "PalWorldSettings.ini"),
            steam::palworld_settings_ini(saved));
  // With both turns over, no mark may stay, or the finished save would still pass for one that was
  // cut short.
  EXPECT_FALSE(core::save_was_cut(folder));
}

}  // namespace
}  // namespace zelvin::steamtest
