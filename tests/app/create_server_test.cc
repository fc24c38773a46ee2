#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "app/registry_commands.h"
#include "core/server_paths.h"
#include "platform/utf8_path.h"
#include "tests/app/fake_kinds.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::read_record;
using testkit::read_text;
using testkit::write_record;
using testkit::write_text;

class CreateServerTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_{[](core::Environment& env) { env.waits.delete_pause = std::chrono::milliseconds(10); }};
  std::atomic<int> installs_{0};
  // What the fake installs do, decided by each test.
  testkit::FakeInstall behaviour_ = [](const json&, const fs::path&) -> Result<void> { return {}; };
  testkit::FakeKinds kinds_{[this](const json& config, const fs::path& folder) {
    ++installs_;
    return behaviour_(config, folder);
  }};

  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }
};

TEST_F(CreateServerTest, SuccessWritesTheRecordAndAnswersTheFolder) {
  json seen_config;
  behaviour_ = [&](const json& config, const fs::path& where) -> Result<void> {
    seen_config = config;
    EXPECT_EQ(read_record(where)["status"], "installing");
    write_text(where / "server.jar", "jar");
    return {};
  };
  const json config = {{"game", "minecraft"}, {"name", "Alpha"}, {"version", "1.20.1"}, {"server_type", "Paper"},
                       {"ram", 8},          {"max_players", 10}, {"network", "port"},   {"motd", "Salut"}};
  Result<std::string> answer = app::create_server(config);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "success:" + core::path_text(folder("Alpha")));
  EXPECT_EQ(seen_config, config);  // handed over unchanged

  json record = read_record(folder("Alpha"));
  ASSERT_TRUE(record["created_at"].is_number_unsigned());
  record.erase("created_at");
  EXPECT_EQ(record, (json{{"name", "Alpha"}, {"game", "minecraft"}, {"version", "1.20.1"}, {"server_type", "Paper"},
                          {"ram", 8}, {"max_players", 10}, {"network", "port"}, {"status", "offline"}}));
  EXPECT_EQ(installs_, 1);
}

TEST_F(CreateServerTest, TheDriveEndsOnlineAndDefaultsFillTheRecord) {
  struct Case {
    json extra;
    json ram, max_players, version, network;
  };
  const Case cases[] = {
      {json::object(), 4, 20, "?", "playit"},
      {{{"ram", "8"}, {"max_players", -1}, {"version", 5}, {"network", 3}}, 4, 20, "?", "playit"},
      {{{"ram", 8.5}, {"max_players", 8.0}, {"version", ""}}, 4, 20, "", "playit"},
      {{{"ram", 0}, {"max_players", 0}}, 0, 0, "?", "playit"},
      // As the page's channel reads a call: a minus sign counts even on a zero.
      {core::read_json(R"({"ram": -0, "max_players": -0})"), 4, 20, "?", "playit"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Drive" + std::to_string(n++);
    fs::remove_all(root_.servers());  // one drive at a time
    json config = {{"game", "nextcloud"}, {"name", name}};
    config.update(c.extra);
    ASSERT_TRUE(app::create_server(config));
    json record = read_record(folder(name));
    EXPECT_EQ(record["status"], "online");
    EXPECT_EQ(record["server_type"], "?");
    EXPECT_EQ(record["ram"], c.ram) << c.extra.dump();
    EXPECT_EQ(record["max_players"], c.max_players);
    EXPECT_EQ(record["version"], c.version);
    EXPECT_EQ(record["network"], c.network);
  }
}

TEST_F(CreateServerTest, AFailedInstallRecordsItsTextAndAnswersIt) {
  const std::string text = "URL server.jar Vanilla introuvable.";
  behaviour_ = [&](const json&, const fs::path&) -> Result<void> { return fail(text); };
  Result<std::string> answer = app::create_server({{"game", "minecraft"}, {"name", "Alpha"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), text);
  json record = read_record(folder("Alpha"));
  EXPECT_EQ(record["status"], "error");
  EXPECT_EQ(record["error_msg"], text);

  // An install that throws fails the same way instead of leaving "installing" behind.
  behaviour_ = [](const json&, const fs::path&) -> Result<void> { throw std::runtime_error("boom"); };
  answer = app::create_server({{"game", "ark"}, {"name", "Beta"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Erreur interne: boom");
  EXPECT_EQ(read_record(folder("Beta"))["status"], "error");

  // A text that grew from a reply is kept cut short, line breaks and all.
  const std::string line = "ligne\n" + std::string(1994, 'x');
  behaviour_ = [&](const json&, const fs::path&) -> Result<void> { return fail(line + std::string(8 << 20, 'y')); };
  answer = app::create_server({{"game", "minecraft"}, {"name", "Gamma"}});
  ASSERT_FALSE(answer);
  ASSERT_EQ(answer.error().size(), line.size() + 3);  // before a comparison that would print 8 MiB
  EXPECT_EQ(answer.error(), line + "…");
  const json gamma = read_record(folder("Gamma"));
  ASSERT_EQ(gamma["error_msg"].get<std::string>().size(), line.size() + 3);
  EXPECT_EQ(gamma["error_msg"], line + "…");
}

TEST_F(CreateServerTest, RefusalsTouchNothing) {
  struct Case {
    json config;
    std::string expected;
  };
  const std::string bad_name = "Nom de serveur invalide. Évite les caractères spéciaux.";
  const std::string no_game = "Champ 'game' manquant dans la configuration.";
  std::vector<Case> cases = {
      {nullptr, no_game},
      {"minecraft", no_game},
      {json::array({"minecraft"}), no_game},
      {json::object(), no_game},
      {{{"game", 5}, {"name", "A"}}, no_game},
      {{{"game", "minecraft"}}, "Champ 'name' manquant dans la configuration."},
      {{{"game", "minecraft"}, {"name", 1}}, "Champ 'name' manquant dans la configuration."},
      {{{"game", "Minecraft"}, {"name", "A"}}, "Jeu 'Minecraft' non supporté par Zelvin."},
      {{{"game", "ark "}, {"name", "A"}}, "Jeu 'ark ' non supporté par Zelvin."},
      {{{"game", ""}, {"name", "A"}}, "Jeu '' non supporté par Zelvin."},
      {{{"game", "terraria"}, {"name", "a/b"}}, bad_name},  // the name rule comes first
  };
  for (const char* name : {"a/b", "a\\b", "a:b", "a..b", "..", ".", "", "   ", ". .", "\t", "C:"}) {
    cases.push_back({{{"game", "minecraft"}, {"name", name}}, bad_name});
  }
  cases.push_back({{{"game", "minecraft"}, {"name", std::string("a\x01" "b")}}, bad_name});
  cases.push_back({{{"game", "minecraft"}, {"name", std::string("a\0b", 3)}}, bad_name});

  for (const Case& c : cases) {
    Result<std::string> answer = app::create_server(c.config);
    ASSERT_FALSE(answer) << c.config.dump();
    EXPECT_EQ(answer.error(), c.expected) << c.config.dump();
  }
  EXPECT_FALSE(fs::exists(root_.servers()));
  EXPECT_EQ(installs_, 0);
}

TEST_F(CreateServerTest, NamesThatPassAreUsedExactlyAsReceived) {
  for (const std::string name : {"a.b", "  Alpha", "Émile"}) {
    Result<std::string> answer = app::create_server({{"game", "minecraft"}, {"name", name}});
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_EQ(read_record(folder(name))["name"], name);
  }
}

TEST_F(CreateServerTest, AnExistingServerIsNotCreatedOver) {
  write_record(folder("Offline"), {{"name", "Offline"}, {"status", "offline"}});
  write_record(folder("NoStatus"), {{"name", "NoStatus"}});
  write_record(folder("Numeric"), {{"status", 3}});
  fs::create_directories(folder("NoRecord"));
  write_text(folder("Invalid") / "zelvin.json", "{pas du json");
  write_text(folder("File"), "un fichier");
  for (const char* name : {"Offline", "NoStatus", "Numeric", "NoRecord", "Invalid", "File"}) {
    const std::string before = fs::is_directory(folder(name)) ? read_text(folder(name) / "zelvin.json") : "";
    Result<std::string> answer = app::create_server({{"game", "minecraft"}, {"name", name}});
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), std::string("Un serveur nommé \"") + name + "\" existe déjà.");
    if (fs::is_directory(folder(name))) {
      EXPECT_EQ(read_text(folder(name) / "zelvin.json"), before);
    }
  }
  EXPECT_EQ(installs_, 0);
}

TEST_F(CreateServerTest, AFailedOrUnfinishedCreationIsTakenOver) {
  for (const char* status : {"error", "installing"}) {
    const std::string name = std::string("Again-") + status;
    write_record(folder(name), {{"name", name}, {"status", status}, {"error_msg", "ancien échec"}, {"old", 1}});
    write_text(folder(name) / "left-over.txt", "reste");
    Result<std::string> answer = app::create_server({{"game", "palworld"}, {"name", name}});
    ASSERT_TRUE(answer) << answer.error();
    json record = read_record(folder(name));
    EXPECT_EQ(record["status"], "offline");
    EXPECT_FALSE(record.contains("error_msg"));
    EXPECT_FALSE(record.contains("old"));
    EXPECT_TRUE(fs::exists(folder(name) / "left-over.txt"));  // nothing is removed first
  }
}

TEST_F(CreateServerTest, KeysAddedDuringTheInstallSurviveTheFinalWrite) {
  std::uint64_t first_created_at = 0;
  behaviour_ = [&](const json&, const fs::path& where) -> Result<void> {
    json record = read_record(where);
    first_created_at = record["created_at"].get<std::uint64_t>();
    Result<std::string> merged = app::update_server_meta("Alpha", {{"playit_address", "alpha.playit.gg:1234"}});
    EXPECT_TRUE(merged) << merged.error();
    return {};
  };
  ASSERT_TRUE(app::create_server({{"game", "minecraft"}, {"name", "Alpha"}}));
  json record = read_record(folder("Alpha"));
  EXPECT_EQ(record["playit_address"], "alpha.playit.gg:1234");
  EXPECT_EQ(record["status"], "offline");
  EXPECT_GE(record["created_at"].get<std::uint64_t>(), first_created_at);
}

TEST_F(CreateServerTest, TheFirstRecordKeepsTheGamesSettingsKeys) {
  const json palworld = {{"game", "palworld"},  {"name", "Pal"},       {"password", "secret"}, {"pvp", true},
                         {"exp_rate", 1.5},     {"guild_max_players", 4}, {"friendly_fire", "oui"},
                         {"map", "TheIsland"}, {"unknown", 1},         {"max_players", 16}};
  ASSERT_TRUE(app::create_server(palworld));
  json record = read_record(folder("Pal"));
  EXPECT_EQ(record["password"], "secret");
  EXPECT_EQ(record["pvp"], true);
  EXPECT_EQ(record["exp_rate"], 1.5);
  EXPECT_EQ(record["guild_max_players"], 4);
  EXPECT_EQ(record["max_players"], 16);
  EXPECT_FALSE(record.contains("friendly_fire"));  // not a boolean
  EXPECT_FALSE(record.contains("map"));            // an ARK key
  EXPECT_FALSE(record.contains("unknown"));

  ASSERT_TRUE(app::create_server({{"game", "ark"}, {"name", "Ark"}, {"map", "TheIsland"}, {"pvp", false}}));
  EXPECT_EQ(read_record(folder("Ark"))["map"], "TheIsland");
  EXPECT_EQ(read_record(folder("Ark"))["pvp"], false);

  ASSERT_TRUE(app::create_server({{"game", "minecraft"}, {"name", "Mc"}, {"motd", "Salut"}, {"pvp", true}}));
  EXPECT_FALSE(read_record(folder("Mc")).contains("motd"));
  EXPECT_FALSE(read_record(folder("Mc")).contains("pvp"));
}

TEST_F(CreateServerTest, ASecondCreationOfANameStillInstallingIsRefused) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, release = false;
  behaviour_ = [&](const json&, const fs::path&) -> Result<void> {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return {};
  };
  auto first = std::async(std::launch::async, [] { return app::create_server({{"game", "ark"}, {"name", "Alpha"}}); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started; }));
  }
  // The folder says "installing", which a new creation would otherwise take over.
  Result<std::string> second = app::create_server({{"game", "ark"}, {"name", "Alpha"}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Un serveur nommé \"Alpha\" existe déjà.");
  EXPECT_EQ(read_record(folder("Alpha"))["status"], "installing");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(first.get());
  EXPECT_EQ(installs_, 1);

  // The name is free again once the creation has ended, also after a failure.
  behaviour_ = [](const json&, const fs::path&) -> Result<void> { return fail("échec"); };
  EXPECT_FALSE(app::create_server({{"game", "ark"}, {"name", "Beta"}}));
  behaviour_ = [](const json&, const fs::path&) -> Result<void> { return {}; };
  EXPECT_TRUE(app::create_server({{"game", "ark"}, {"name", "Beta"}}));
}

TEST_F(CreateServerTest, ANameStillInstallingIsNeitherRenamedNorDeleted) {
  // Renaming M away and an unrelated P to M during M's install once sent the install's
  // final record into P's folder.
  write_record(folder("P"), {{"name", "P"}, {"game", "palworld"}, {"status", "offline"}});
  const std::string p_record = read_text(folder("P") / "zelvin.json");
  std::future<Result<std::string>> creation;
  testkit::InstallGate gate;
  behaviour_ = [&](const json&, const fs::path&) { return gate.pass(); };
  creation = std::async(std::launch::async, [] { return app::create_server({{"game", "minecraft"}, {"name", "M"}}); });
  ASSERT_TRUE(gate.reached());

  const std::string installing = "L'installation de \"M\" est en cours. Attends qu'elle se termine.";
  Result<std::string> renamed = app::rename_server("M", "R");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), installing);
  Result<std::string> deleted = app::delete_server("M");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), installing);
  Result<std::string> onto = app::rename_server("P", "M");
  ASSERT_FALSE(onto);
  EXPECT_EQ(onto.error(), "Un serveur \"M\" existe déjà.");
  gate.open();
  ASSERT_TRUE(creation.get());

  EXPECT_EQ(read_record(folder("M"))["game"], "minecraft");
  EXPECT_EQ(read_record(folder("M"))["status"], "offline");
  EXPECT_EQ(read_text(folder("P") / "zelvin.json"), p_record);
  EXPECT_FALSE(fs::exists(folder("R")));
  // Once the install has ended the name can be renamed and deleted again.
  EXPECT_TRUE(app::rename_server("M", "R"));
  EXPECT_TRUE(app::delete_server("R"));
}

TEST_F(CreateServerTest, AFolderRemovedDuringTheInstallIsNotRecreated) {
  behaviour_ = [](const json&, const fs::path& where) -> Result<void> {
    fs::remove_all(where);
    return {};
  };
  Result<std::string> answer = app::create_server({{"game", "minecraft"}, {"name", "Gone"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().rfind("Erreur écriture zelvin.json: ", 0), 0u) << answer.error();
  EXPECT_FALSE(fs::exists(folder("Gone")));
}

}  // namespace
}  // namespace zelvin
