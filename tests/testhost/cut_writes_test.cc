// A host ended at a chosen step of a write, as a kill would end it there, then a new host
// on the same root: every file holds its old content or its new one, what belongs together
// agrees, and every server is reachable under its folder's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/cut_points.h"
#include "platform/process.h"
#include "steam/palworld_settings_file.h"
#include "steam/palworld_start_script.h"
#include "tests/app/record_files.h"
#include "tests/support/fake_programs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/testhost/serving_host.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

struct Cut {
  std::string step;
  unsigned occurrence;
};

struct HostRun {
  int code = -1;
  json answer;  // {"ok": ..., "value"|"error": ...} when the call was answered
};

class CutWritesTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_;
  fs::path root_ = dir_.path() / "root";

  fs::path folder(const std::string& name) const { return root_ / "servers" / name; }

  // One call by a new host on the root; with `cut`, the host is to end at that step.
  HostRun run(const std::string& cmd, const json& args, const std::optional<Cut>& cut = std::nullopt) const {
    // No service answers: nothing is downloaded.
    std::vector<std::string> options = {"--root", root_.string(), "--services-base", "http://127.0.0.1:9",
                                        "--invoke", cmd, args.dump()};
    if (cut) options.insert(options.end(), {"--cut-at", cut->step, std::to_string(cut->occurrence)});
    Result<platform::RunOutput> ran = platform::run_to_completion(testkit::host_request(options));
    HostRun result;
    if (!ran) {
      ADD_FAILURE() << ran.error();
      return result;
    }
    result.code = ran->status.code;
    if (result.code == 0) result.answer = json::parse(ran->stdout_text);
    return result;
  }

  // The call's answer by a host that runs to the end.
  json answer(const std::string& cmd, const json& args) const {
    HostRun ran = run(cmd, args);
    EXPECT_EQ(ran.code, 0) << cmd;
    return ran.answer;
  }

  // `prepare` then the call cut at each arrival at each step in turn, until the call runs
  // through; after each cut, `check` with a new host.
  void cut_everywhere(const std::function<void()>& prepare, const std::string& cmd, const json& args,
                      const std::vector<std::string>& steps, const std::function<void(const Cut&)>& check) {
    for (const std::string& step : steps) {
      for (unsigned occurrence = 1;; ++occurrence) {
        ASSERT_LT(occurrence, 20u) << step;
        fs::remove_all(root_);
        prepare();
        const Cut cut{step, occurrence};
        const HostRun ran = run(cmd, args, cut);
        if (ran.code == 0) {
          EXPECT_GT(occurrence, 1u) << step << " never reached";
          break;
        }
        ASSERT_EQ(ran.code, core::CUT_EXIT_CODE) << step << " " << occurrence;
        SCOPED_TRACE(step + " " + std::to_string(occurrence));
        check(cut);
      }
    }
  }
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

const std::vector<std::string> FILE_STEPS = {"file-opened", "file-replaced"};

TEST_F(CutWritesTest, ServerPropertiesHoldTheOldSettingsOrTheNew) {
  const auto prepare = [&] {
    testkit::write_record(folder("Mc"), {{"name", "Mc"}, {"game", "minecraft"}, {"status", "offline"}});
    testkit::write_text(folder("Mc") / "server.properties", "motd=Avant\r\nlevel-seed=42");
  };
  const json save = {{"name", "Mc"}, {"settings", {{"motd", "Après"}}}};
  cut_everywhere(prepare, "update_server_settings", save, FILE_STEPS, [&](const Cut& cut) {
    const json settings = answer("get_server_settings", {{"name", "Mc"}})["value"];
    EXPECT_EQ(settings.value("level-seed", ""), "42") << settings.dump();
    EXPECT_EQ(settings.value("motd", ""), cut.step == "file-opened" ? "Avant" : "Après");
    // The new host removed what the cut writer left beside the file.
    EXPECT_EQ(names_in(folder("Mc")), (std::set<std::string>{"server.properties", "zelvin.json"}));
  });
}

TEST_F(CutWritesTest, APalworldSaveLeavesItsFilesAgreeingWithTheRecord) {
  const fs::path pal = folder("Pal");
  const fs::path config = steam::palworld_config_folder(pal);
  const auto files_of = [&](const json& record) {
    Result<std::string> script = steam::palworld_start_bat(record, steam::find_palserver_exe(pal));
    EXPECT_TRUE(script) << script.error();
    return std::make_pair(steam::palworld_settings_ini(record), script ? *script : "");
  };
  const json before = {{"name", "Pal"}, {"game", "palworld"}, {"status", "offline"}, {"server_name", "Avant"},
                       {"max_players", 4}};
  const auto prepare = [&] {
    testkit::write_record(pal, before);
    const auto [ini, script] = files_of(before);
    testkit::write_text(config / "PalWorldSettings.ini", ini);
    testkit::write_text(pal / "start.bat", script);
  };
  const json save = {{"name", "Pal"}, {"config", {{"server_name", "Après"}, {"max_players", 8}}}};
  cut_everywhere(prepare, "update_palworld_settings", save, FILE_STEPS, [&](const Cut&) {
    const json record = answer("get_palworld_settings", {{"name", "Pal"}})["value"];
    ASSERT_TRUE(record.is_object()) << record.dump();
    const std::string saved = record.value("server_name", "");
    EXPECT_TRUE(saved == "Avant" || saved == "Après") << record.dump();
    const auto [ini, script] = files_of(record);
    EXPECT_EQ(testkit::read_text(config / "PalWorldSettings.ini"), ini);
    EXPECT_EQ(testkit::read_text(pal / "start.bat"), script);
    EXPECT_EQ(names_in(pal), (std::set<std::string>{"Pal", "start.bat", "zelvin.json"}));
    EXPECT_EQ(names_in(config), std::set<std::string>{"PalWorldSettings.ini"});
  });
}

TEST_F(CutWritesTest, AMemoryChangeLeavesStartBatWithTheRecordedMemory) {
  // A Java runtime on the machine: the change needs no download.
  const fs::path jdk = dir_.path() / "jdk-21";
  testkit::write_stand_in(jdk / "bin" / "java.exe",
                          "on -version\nerr openjdk version \"21.0.2\" 2024-01-16\nexit 0\non\nexit 1");
  const testkit::ScopedEnv java_home("JAVA_HOME", jdk.string());
  const auto prepare = [&] {
    testkit::write_record(folder("Mc"), {{"name", "Mc"}, {"game", "minecraft"}, {"version", "1.20.1"}, {"status", "offline"},
                                {"ram", 4}});
    testkit::write_text(folder("Mc") / "start.bat", "java -Xmx4G -jar server.jar\r\n");
  };
  const json change = {{"name", "Mc"}, {"updates", {{"ram", 8}}}};
  cut_everywhere(prepare, "update_server_meta", change, FILE_STEPS, [&](const Cut&) {
    (void)answer("list_servers", json::object());
    const json record = testkit::read_record(folder("Mc"));
    const std::string script = testkit::read_text(folder("Mc") / "start.bat");
    const int ram = record.value("ram", 0);
    ASSERT_TRUE(ram == 4 || ram == 8) << record.dump();
    const int other = ram == 4 ? 8 : 4;
    EXPECT_NE(script.find("-Xmx" + std::to_string(ram) + "G"), std::string::npos) << script;
    EXPECT_EQ(script.find("-Xmx" + std::to_string(other) + "G"), std::string::npos) << script;
    EXPECT_EQ(names_in(folder("Mc")), (std::set<std::string>{"start.bat", "zelvin.json"}));
  });
}

// A memory change cut before start.bat: a start-up that finds no Java leaves its mark, and
// the next one that finds Java makes start.bat from the record.
TEST_F(CutWritesTest, AMemoryChangeCutBeforeStartBatWaitsForAStartUpThatFindsJava) {
  const fs::path jdk = dir_.path() / "jdk-21";
  testkit::write_stand_in(jdk / "bin" / "java.exe",
                          "on -version\nerr openjdk version \"21.0.2\" 2024-01-16\nexit 0\non\nexit 1");
  testkit::write_record(folder("Mc"), {{"name", "Mc"}, {"game", "minecraft"}, {"version", "1.20.1"},
                                       {"status", "offline"}, {"ram", 2}});
  testkit::write_text(folder("Mc") / "start.bat", "java -Xmx2G -jar server.jar\r\n");
  {
    const testkit::ScopedEnv java_home("JAVA_HOME", jdk.string());
    // The mark, then the record: the cut comes before start.bat.
    const HostRun cut = run("update_server_meta", {{"name", "Mc"}, {"updates", {{"ram", 6}}}},
                            Cut{"file-replaced", 2});
    ASSERT_EQ(cut.code, core::CUT_EXIT_CODE);
  }
  ASSERT_EQ(testkit::read_record(folder("Mc"))["ram"], 6);
  ASSERT_EQ(testkit::read_text(folder("Mc") / "start.bat"), "java -Xmx2G -jar server.jar\r\n");
  {
    testkit::FakePrograms programs;
    programs.add("where", "exit 1");
    const testkit::ScopedEnv no_java_home("JAVA_HOME", std::nullopt);
    (void)answer("list_servers", json::object());
  }
  EXPECT_EQ(testkit::read_text(folder("Mc") / "start.bat"), "java -Xmx2G -jar server.jar\r\n");
  EXPECT_TRUE(fs::exists(folder("Mc") / "zelvin.saving"));

  const testkit::ScopedEnv java_home("JAVA_HOME", jdk.string());
  (void)answer("list_servers", json::object());
  const std::string script = testkit::read_text(folder("Mc") / "start.bat");
  EXPECT_NE(script.find("-Xmx6G"), std::string::npos) << script;
  EXPECT_EQ(script.find("-Xmx2G"), std::string::npos) << script;
  EXPECT_EQ(names_in(folder("Mc")), (std::set<std::string>{"start.bat", "zelvin.json"}));
}

TEST_F(CutWritesTest, ARenamedServerIsListedAndReachedUnderItsFolderName) {
  const auto prepare = [&] {
    testkit::write_record(folder("Alpha"), {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}});
    testkit::write_text(folder("Alpha") / "server.properties", "motd=Alpha");
  };
  cut_everywhere(prepare, "rename_server", {{"oldName", "Alpha"}, {"newName", "Beta"}}, {"folder-moved", "file-opened"},
                 [&](const Cut&) {
                   const json listed = answer("list_servers", json::object())["value"];
                   ASSERT_EQ(listed.size(), 1u) << listed.dump();
                   EXPECT_EQ(listed[0].value("name", ""), "Beta");
                   EXPECT_EQ(testkit::read_record(folder("Beta")).value("name", ""), "Beta");
                   EXPECT_EQ(answer("get_server_settings", {{"name", "Beta"}})["value"]["motd"], "Alpha");
                   EXPECT_EQ(answer("delete_server", {{"name", "Beta"}})["value"], "Serveur \"Beta\" supprimé.");
                   EXPECT_EQ(answer("list_servers", json::object())["value"], json::array());
                 });
}

TEST_F(CutWritesTest, ADeletedServerIsGoneAndItsNameFree) {
  const auto prepare = [&] {
    testkit::write_record(folder("Alpha"), {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}});
    testkit::write_text(folder("Alpha") / "server.properties", "motd=Alpha");
    testkit::write_text(folder("Alpha") / "world" / "level.dat", "monde");
  };
  cut_everywhere(prepare, "delete_server", {{"name", "Alpha"}}, {"folder-moved", "entry-removed"}, [&](const Cut&) {
    EXPECT_EQ(answer("list_servers", json::object())["value"], json::array());
    // The new host removed what the cut deletion had set aside.
    EXPECT_TRUE(fs::is_empty(root_ / "servers"));
    const json created =
        answer("create_server", {{"config", {{"game", "minecraft"}, {"name", "Alpha"}, {"version", "1.20.1"}}}});
    EXPECT_NE(created.value("error", ""), "Un serveur nommé \"Alpha\" existe déjà.") << created.dump();
  });
}


// A creation cut at any step of its writes, with no service answering (every install then
// fails): the next host lists the server as an interrupted install, which deletes, or
// leaves its name free. The kinds differ in what their installs write before failing.
TEST_F(CutWritesTest, ACutCreationIsListedAsInterruptedOrLeavesItsNameFree) {
  const std::vector<json> configs = {
      {{"game", "minecraft"}, {"name", "Nv"}, {"version", "1.20.1"}, {"server_type", "Vanilla"}},
      {{"game", "minecraft"}, {"name", "Nv"}, {"version", "1.20.1"}, {"server_type", "Paper"}},
      {{"game", "palworld"}, {"name", "Nv"}, {"version", "latest"}, {"server_type", "Palworld Dédié"}},
      {{"game", "nextcloud"}, {"name", "Nv"}, {"version", "latest"}, {"server_type", "Nextcloud Docker"}},
  };
  const std::string taken = "Un serveur nommé \"Nv\" existe déjà.";
  for (const json& config : configs) {
    SCOPED_TRACE(config.dump());
    const auto prepare = [&] { fs::create_directories(root_); };
    cut_everywhere(prepare, "create_server", {{"config", config}}, {"file-opened", "file-replaced", "folder-moved"},
                   [&](const Cut&) {
                     const json listed = answer("list_servers", json::object())["value"];
                     if (listed.empty()) {
                       // Nothing under the name, nor hidden beside it.
                       EXPECT_TRUE(!fs::exists(root_ / "servers") || fs::is_empty(root_ / "servers"));
                     } else {
                       ASSERT_EQ(listed.size(), 1u) << listed.dump();
                       EXPECT_EQ(listed[0].value("name", ""), "Nv");
                       EXPECT_EQ(listed[0].value("status", ""), "error");
                       EXPECT_EQ(answer("delete_server", {{"name", "Nv"}})["value"], "Serveur \"Nv\" supprimé.");
                     }
                     EXPECT_NE(answer("create_server", {{"config", config}}).value("error", ""), taken);
                   });
  }
}

}  // namespace
}  // namespace zelvin
