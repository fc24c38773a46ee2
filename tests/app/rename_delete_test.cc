#include <gtest/gtest.h>

#include <chrono>

#include "app/registry_commands.h"
#include "process/running_servers.h"
#include "platform/utf8_path.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::read_record;
using testkit::read_text;
using testkit::write_record;
using testkit::write_text;

constexpr auto PAUSE = std::chrono::milliseconds(300);

class RenameDeleteTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_{[](core::Environment& env) { env.waits.delete_pause = PAUSE; }};
  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }

  // A file beside the root and one in the root itself: no name may reach them.
  void SetUp() override {
    write_text(root_.outside() / "keep.txt", "garde");
    write_text(root_.root() / "keep.txt", "garde");
    write_record(folder("Alpha"), {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}, {"ram", 4}});
  }
  void expect_untouched() {
    EXPECT_EQ(read_text(root_.outside() / "keep.txt"), "garde");
    EXPECT_EQ(read_text(root_.root() / "keep.txt"), "garde");
    EXPECT_TRUE(fs::is_directory(root_.servers()));
    EXPECT_EQ(read_record(folder("Alpha"))["name"], "Alpha");
  }
};

const char* const NOT_A_FOLDER_NAME[] = {"", ".", "..", "...", " . ", "a/b", "a\\b", "a:b", "C:", "../outside",
                                         "..\\outside", "/"};

TEST_F(RenameDeleteTest, NewNamesThatBreakTheRuleAreRefusedFirst) {
  const std::string refused = "Nom invalide (pas d'espaces ni caractères spéciaux).";
  std::vector<std::string> names = {"",    "   ", "\t",  "Beta ", "a\"b", "a*b", "a/b",  "a:b", "a<b",
                                    "a>b", "a?b", "a\\b", "a|b",   "..",    "...", "."};
  names.push_back(std::string("a\x01" "b"));
  names.push_back(std::string("a\0b", 3));
  auto held = process::reserve_server_name("Alpha");
  for (const std::string& name : names) {
    Result<std::string> answer = app::rename_server("Alpha", name);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), refused) << name;  // before the running test
  }
  Result<std::string> running = app::rename_server("Alpha", "Beta");
  process::cancel_reservation("Alpha", *held);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error(), "Arrête d'abord le serveur avant de le renommer.");
  expect_untouched();
}

TEST_F(RenameDeleteTest, RenameRefusals) {
  write_text(root_.servers() / "Fichier", "x");
  fs::create_directories(folder("Gamma"));
  struct Case {
    std::string old_name, new_name, expected;
  };
  std::vector<Case> cases = {
      {"Missing", "Beta", "Serveur \"Missing\" introuvable."},
      {"Alpha", "Alpha", "Un serveur \"Alpha\" existe déjà."},
      {"Alpha", "Fichier", "Un serveur \"Fichier\" existe déjà."},
      {"Alpha", "Gamma", "Un serveur \"Gamma\" existe déjà."},
  };
  for (const char* bad : NOT_A_FOLDER_NAME) {
    cases.push_back({bad, "Beta", std::string("Serveur \"") + bad + "\" introuvable."});
  }
  for (const Case& c : cases) {
    Result<std::string> answer = app::rename_server(c.old_name, c.new_name);
    ASSERT_FALSE(answer) << c.old_name << " -> " << c.new_name;
    EXPECT_EQ(answer.error(), c.expected);
  }
  EXPECT_FALSE(fs::exists(folder("Beta")));
  EXPECT_TRUE(fs::is_empty(folder("Gamma")));
  expect_untouched();
}

TEST_F(RenameDeleteTest, RenameMovesTheFolderAndRecordsTheNewName) {
  write_text(folder("Alpha") / "server.jar", "jar");
  ASSERT_TRUE(app::rename_server("Alpha", "Émile-1.2_x"));
  EXPECT_FALSE(fs::exists(folder("Alpha")));
  EXPECT_EQ(read_text(folder("Émile-1.2_x") / "server.jar"), "jar");
  EXPECT_EQ(read_record(folder("Émile-1.2_x")),
            (json{{"name", "Émile-1.2_x"}, {"game", "minecraft"}, {"status", "offline"}, {"ram", 4}}));
  json listed = app::list_servers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Émile-1.2_x");

  // Without a usable record the folder still moves, and no record appears.
  fs::create_directories(folder("Bare"));
  write_text(folder("Broken") / "zelvin.json", "{cassé");
  Result<std::string> bare = app::rename_server("Bare", "Bare2");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, "ok");
  EXPECT_FALSE(fs::exists(folder("Bare2") / "zelvin.json"));
  ASSERT_TRUE(app::rename_server("Broken", "Broken2"));
  EXPECT_EQ(read_text(folder("Broken2") / "zelvin.json"), "{cassé");
}

TEST_F(RenameDeleteTest, DeleteRefusesNonFolderNamesAtOnce) {
  for (const char* bad : NOT_A_FOLDER_NAME) {
    const auto start = std::chrono::steady_clock::now();
    Result<std::string> answer = app::delete_server(bad);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(answer) << bad;
    EXPECT_EQ(answer.error(), std::string("Serveur \"") + bad + "\" introuvable.");
    EXPECT_LT(took, PAUSE) << bad;  // nothing stopped, no pause
  }
  Result<std::string> nul = app::delete_server(std::string("Alpha\0", 6));
  EXPECT_FALSE(nul);
  expect_untouched();
}

TEST_F(RenameDeleteTest, DeleteStopsPausesAndRemovesTheFolder) {
  write_text(folder("Alpha") / "world" / "level.dat", "monde");
  const auto start = std::chrono::steady_clock::now();
  Result<std::string> answer = app::delete_server("Alpha");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_GE(std::chrono::steady_clock::now() - start, PAUSE);
  EXPECT_EQ(*answer, "Serveur \"Alpha\" supprimé.");
  EXPECT_FALSE(fs::exists(folder("Alpha")));
  EXPECT_EQ(read_text(root_.outside() / "keep.txt"), "garde");
  EXPECT_TRUE(fs::is_directory(root_.servers()));

  // A missing server is answered only after the stop and the pause.
  const auto again = std::chrono::steady_clock::now();
  Result<std::string> missing = app::delete_server("Alpha");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Serveur \"Alpha\" introuvable.");
  EXPECT_GE(std::chrono::steady_clock::now() - again, PAUSE);
}

}  // namespace
}  // namespace zelvin
