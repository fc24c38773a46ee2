#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/cut_leftovers.h"
#include "app/registry_commands.h"
#include "core/save_marks.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/start_script.h"
#include "platform/utf8_path.h"
#include "tests/app/record_files.h"
#include "tests/support/console_code_page.h"
#include "tests/support/fake_programs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::read_record;
using testkit::read_text;
using testkit::write_record;
using testkit::write_text;

class UpdateServerMetaTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_;
  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }
  const json base_ = {{"name", "Pal"},      {"game", "palworld"}, {"status", "offline"}, {"created_at", 17},
                      {"ram", 4},           {"nested", {{"a", 1}, {"b", 2}}}};
  void SetUp() override {
    write_text(folder("Pal") / "zelvin.json", base_.dump());  // compact: not the file form
    write_text(folder("Pal") / "start.bat", "original");
  }
};

TEST_F(UpdateServerMetaTest, MergeCases) {
  struct Case {
    json updates;
    json expected;  // the whole record afterwards
  };
  auto with = [&](const json& changes) {
    json record = base_;
    record.update(changes);
    return record;
  };
  const Case cases[] = {
      {json::object(), base_},
      {{{"name", "Autre"}, {"status", "online"}, {"game", "ark"}, {"created_at", 0}}, base_},
      {{{"Name", "x"}, {"STATUS", "y"}}, with({{"Name", "x"}, {"STATUS", "y"}})},
      {{{"playit_address", ""}}, with({{"playit_address", ""}})},
      {{{"nested", {{"c", 3}}}}, with({{"nested", {{"c", 3}}}})},
      {{{"ram", nullptr}, {"admin_user", "papa"}}, with({{"ram", nullptr}, {"admin_user", "papa"}})},
      {{{"ram", "8"}, {"version", 1.5}, {"list", {1, "a"}}}, with({{"ram", "8"}, {"version", 1.5}, {"list", {1, "a"}}})},
  };
  for (const Case& c : cases) {
    write_text(folder("Pal") / "zelvin.json", base_.dump());
    Result<std::string> answer = app::update_server_meta("Pal", c.updates);
    ASSERT_TRUE(answer) << c.updates.dump() << ": " << answer.error();
    EXPECT_EQ(*answer, "ok");
    // Written in the file form, with exactly the merged content.
    EXPECT_EQ(read_text(folder("Pal") / "zelvin.json"), core::meta_text(c.expected)) << c.updates.dump();
  }
  // A Palworld server's script is never rebuilt here, ram or not.
  EXPECT_EQ(read_text(folder("Pal") / "start.bat"), "original");
}

TEST_F(UpdateServerMetaTest, FailuresLeaveTheRecordAlone) {
  write_text(folder("Broken") / "zelvin.json", "{cassé");
  write_text(folder("Array") / "zelvin.json", "[]");
  write_text(folder("Latin1") / "zelvin.json", "{\"name\":\"caf\xe9\"}");
  fs::create_directories(folder("Bare"));
  struct Case {
    std::string name;
    json updates;
    std::string expected;  // the whole answer, or its beginning when it ends with a reader's text
  };
  const Case cases[] = {
      {"Missing", {{"a", 1}}, "Serveur \"Missing\" introuvable."},
      {"Missing", nullptr, "Serveur \"Missing\" introuvable."},
      {"Bare", {{"a", 1}}, "Serveur \"Bare\" introuvable."},
      {"Latin1", {{"a", 1}}, "Serveur \"Latin1\" introuvable."},
      {"..", {{"a", 1}}, "Serveur \"..\" introuvable."},
      {"a/b", {{"a", 1}}, "Serveur \"a/b\" introuvable."},
      {"", {{"a", 1}}, "Serveur \"\" introuvable."},
      {"Pal", nullptr, "Mise à jour invalide."},
      {"Pal", json::array({1}), "Mise à jour invalide."},
      {"Array", {{"a", 1}}, "Meta invalide."},
      {"Broken", {{"a", 1}}, "Erreur lecture meta: "},
      {"Broken", nullptr, "Erreur lecture meta: "},
  };
  const std::string pal_before = read_text(folder("Pal") / "zelvin.json");
  for (const Case& c : cases) {
    Result<std::string> answer = app::update_server_meta(c.name, c.updates);
    ASSERT_FALSE(answer) << c.name;
    if (c.expected.ends_with(": ")) {
      EXPECT_EQ(answer.error().rfind(c.expected, 0), 0u) << answer.error();
      EXPECT_GT(answer.error().size(), c.expected.size());
    } else {
      EXPECT_EQ(answer.error(), c.expected) << c.name;
    }
  }
  EXPECT_EQ(read_text(folder("Pal") / "zelvin.json"), pal_before);
  EXPECT_EQ(read_text(folder("Broken") / "zelvin.json"), "{cassé");
  EXPECT_EQ(read_text(folder("Array") / "zelvin.json"), "[]");
  EXPECT_FALSE(fs::exists(folder("Bare") / "zelvin.json"));
  EXPECT_FALSE(fs::exists(folder("Missing")));
}

TEST_F(UpdateServerMetaTest, AMinecraftMemoryChangeWaitsForJavaBeforeWritingAnything) {
  // No Java on this machine as the system looks for one, and the download goes to a
  // closed port: ensure_java's failure is the answer, and the record and start.bat stay as
  // they were. A record without "game" counts as Minecraft.
  testkit::FakePrograms programs;
  programs.add("where", "exit 1");
  const testkit::ScopedEnv no_java_home("JAVA_HOME", std::nullopt);
  write_record(folder("Mc"), {{"name", "Mc"}, {"version", "1.20.1"}, {"ram", 4}});
  write_text(folder("Mc") / "start.bat", "original");
  Result<std::string> answer = app::update_server_meta("Mc", {{"ram", 6}});
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().empty());
  EXPECT_EQ(read_record(folder("Mc"))["ram"], 4);
  EXPECT_EQ(read_text(folder("Mc") / "start.bat"), "original");
  EXPECT_FALSE(fs::exists(folder("Mc") / "zelvin.saving"));
}

}  // namespace
}  // namespace zelvin

namespace zelvin {
namespace {

TEST_F(UpdateServerMetaTest, AnArkRamUpdateRebuildsTheBackgroundScriptOrRefusesWhatItCantCarry) {
  const testkit::ScopedEnv default_password("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  write_record(folder("Arche"), {{"name", "Arche"}, {"game", "ark"}, {"ram", 20}, {"map", "Ragnarok"}});
  write_text(folder("Arche") / "start.bat", "original");
  ASSERT_EQ(app::update_server_meta("Arche", {{"ram", 24}}).value(), "ok");
  const std::string script = read_text(folder("Arche") / "start.bat");
  EXPECT_TRUE(script.starts_with("@echo off\r\nstart \"ARK\" /B /WAIT \"")) << script;
  EXPECT_NE(script.find("\"Ragnarok?listen?SessionName=Arche?"), std::string::npos) << script;

  // A password that would add an option to the launch query: nothing changes.
  const json before = read_record(folder("Arche"));
  const Result<std::string> refused = app::update_server_meta("Arche", {{"ram", 32}, {"rcon_password", "a?b"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Le champ « mot de passe RCON » ne peut pas contenir de « ? » ni de guillemets (\").");
  EXPECT_EQ(read_record(folder("Arche")), before);
  EXPECT_EQ(read_text(folder("Arche") / "start.bat"), script);

  // A password that cmd can't read in start.bat: nothing changes either.
  core::Environment env = core::environment();
  env.batch_text_check = testkit::western_console_holds;
  core::set_environment(env);
  const Result<std::string> unreadable = app::update_server_meta("Arche", {{"ram", 32}, {"password", "5\u20ac"}});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Le champ « mot de passe » contient un caractère")) << unreadable.error();
  EXPECT_EQ(read_record(folder("Arche")), before);
  EXPECT_EQ(read_text(folder("Arche") / "start.bat"), script);
}

// A Java runtime on the machine, as JAVA_HOME names it: a Minecraft memory change needs no
// download.
testkit::ScopedEnv java_on_the_machine(const fs::path& beside) {
  const fs::path jdk = beside / "jdk-21";
  testkit::write_stand_in(jdk / "bin" / "java.exe",
                          "on -version\nerr openjdk version \"21.0.2\" 2024-01-16\nexit 0\non\nexit 1");
  return testkit::ScopedEnv("JAVA_HOME", core::path_text(jdk));
}

// A start.bat that can't be replaced (a folder stands in its place): the answer says so,
// and the record keeps the new memory, which Zelvin's own start reads.
TEST_F(UpdateServerMetaTest, AMemoryChangeWhoseStartBatCantBeWrittenSaysSo) {
  const testkit::ScopedEnv java = java_on_the_machine(root_.outside());
  for (const char* game : {"ark", "minecraft"}) {
    SCOPED_TRACE(game);
    write_record(folder("S"), {{"name", "S"}, {"game", game}, {"version", "1.20.1"}, {"ram", 4}});
    fs::create_directories(folder("S") / "start.bat" / "kept");
    const Result<std::string> answer = app::update_server_meta("S", {{"ram", 6}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Erreur écriture start.bat: ")) << answer.error();
    EXPECT_GT(answer.error().size(), std::string("Erreur écriture start.bat: ").size());
    EXPECT_EQ(read_record(folder("S"))["ram"], 6);
    EXPECT_TRUE(fs::exists(folder("S") / "start.bat" / "kept"));
    EXPECT_FALSE(core::save_was_cut(folder("S")));
    fs::remove_all(folder("S"));
  }
}

// A Forge install that left run.bat and no server.jar starts through run.bat: a memory
// change, and the repair of one that a kill cut, keep that script. With a server.jar the
// script runs it with the new memory.
TEST_F(UpdateServerMetaTest, AForgeServerStartedByRunBatKeepsItsScript) {
  const testkit::ScopedEnv java = java_on_the_machine(root_.outside());
  const std::string forge = minecraft::forge_start_bat("Forge");
  for (const bool jar : {false, true}) {
    SCOPED_TRACE(jar ? "server.jar" : "run.bat only");
    const fs::path server = folder("Forge");
    write_record(server, {{"name", "Forge"}, {"game", "minecraft"}, {"server_type", "Forge"},
                          {"version", "1.20.1"}, {"ram", 4}});
    write_text(server / "run.bat", "java @user_jvm_args.txt %*\r\n");
    if (jar) write_text(server / "server.jar", "jar");
    write_text(server / "start.bat", forge);
    ASSERT_EQ(app::update_server_meta("Forge", {{"ram", 8}}).value(), "ok");
    const std::string changed = read_text(server / "start.bat");
    if (jar) {
      EXPECT_NE(changed.find(" -Xmx8G "), std::string::npos) << changed;
    } else {
      EXPECT_EQ(changed, forge);
    }

    write_text(server / "start.bat", "cut");
    write_text(server / core::SAVE_MARK_FILE, "");
    app::put_right_what_a_kill_left().wait();
    EXPECT_EQ(read_text(server / "start.bat"), jar ? changed : forge);
    EXPECT_FALSE(core::save_was_cut(server));
    fs::remove_all(server);
  }
}

// A memory change takes its turn after a save of the server that is between its record and
// its files, and leaves that save's mark alone.
TEST_F(UpdateServerMetaTest, AMemoryChangeWaitsForTheSaveBetweenItsRecordAndItsFiles) {
  write_record(folder("Arche"), {{"name", "Arche"}, {"game", "ark"}, {"ram", 20}});
  std::optional<core::SaveTurn> first(std::in_place, folder("Arche"));
  std::atomic<bool> answered{false};
  std::thread change([&] {
    EXPECT_EQ(app::update_server_meta("Arche", {{"ram", 24}}).value(), "ok");
    answered = true;
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered && core::saves_waiting(folder("Arche")) == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(core::saves_waiting(folder("Arche")), 1u);
  EXPECT_TRUE(core::save_was_cut(folder("Arche")));
  EXPECT_EQ(read_record(folder("Arche"))["ram"], 20);
  first.reset();
  change.join();
  EXPECT_EQ(read_record(folder("Arche"))["ram"], 24);
  EXPECT_TRUE(read_text(folder("Arche") / "start.bat").starts_with("@echo off\r\n"));
  EXPECT_FALSE(core::save_was_cut(folder("Arche")));
}

}  // namespace
}  // namespace zelvin
