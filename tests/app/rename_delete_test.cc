#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/save_marks.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "platform/utf8_path.h"
#include "tests/app/record_files.h"
#include "tests/support/fake_batch_cmd.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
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
  // A pause far longer than a refusal takes: a deletion that paused shows.
  constexpr auto long_pause = std::chrono::seconds(60);
  core::Environment env = core::environment();
  env.waits.delete_pause = long_pause;
  core::set_environment(env);
  for (const char* bad : NOT_A_FOLDER_NAME) {
    const auto start = std::chrono::steady_clock::now();
    Result<std::string> answer = app::delete_server(bad);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(answer) << bad;
    EXPECT_EQ(answer.error(), std::string("Serveur \"") + bad + "\" introuvable.");
    ASSERT_LT(took, long_pause) << bad;  // nothing stopped, no pause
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

TEST_F(RenameDeleteTest, DeletingAServerFolderThatIsALinkRemovesTheLinkOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "making a link needs a right that a user seldom has on Windows";
#else
  const fs::path elsewhere = root_.outside() / "elsewhere";
  write_record(elsewhere, {{"name", "Linked"}, {"game", "minecraft"}, {"status", "offline"}});
  write_text(elsewhere / "world" / "level.dat", "monde");
  fs::create_directory_symlink(elsewhere, folder("Linked"));
  Result<std::string> answer = app::delete_server("Linked");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder("Linked"))));
  EXPECT_EQ(read_text(elsewhere / "world" / "level.dat"), "monde");
  EXPECT_TRUE(fs::exists(elsewhere / "zelvin.json"));
  EXPECT_EQ(app::list_servers().size(), 1u);  // Alpha
#endif
}

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A save of the server between its record and its files when a deletion or a rename comes:
// the folder stays until the save has ended, so the save never makes it again.
TEST_F(RenameDeleteTest, DeleteAndRenameWaitForTheSaveUnderWay) {
  const struct {
    std::function<Result<std::string>()> command;
    std::string answer;
  } cases[] = {
      {[] { return app::delete_server("Alpha"); }, "Serveur \"Alpha\" supprimé."},
      {[] { return app::rename_server("Alpha", "Beta"); }, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    write_record(folder("Alpha"), {{"name", "Alpha"}, {"game", "palworld"}});
    std::optional<core::SaveTurn> save(std::in_place, folder("Alpha"));
    std::future<Result<std::string>> command = std::async(std::launch::async, c.command);
    EXPECT_TRUE(eventually([&] {
      return command.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
             core::saves_waiting(folder("Alpha")) == 1;
    }));
    EXPECT_EQ(core::saves_waiting(folder("Alpha")), 1u);
    EXPECT_TRUE(fs::exists(folder("Alpha") / "zelvin.json"));
    save.reset();
    const Result<std::string> answered = command.get();
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, c.answer);
    EXPECT_FALSE(fs::exists(folder("Alpha")));
  }
  EXPECT_EQ(read_record(folder("Beta"))["name"], "Beta");
}

// Runs `done` when it goes, also when a check ends the test early.
struct OnExit {
  std::function<void()> done;
  ~OnExit() { done(); }
};

// A running server whose stop the test holds open: it notes its pid beside the root; on
// "stop" it leaves a mark there and ends only once the test lets it, after saying whether
// its folder was still there ("saved").
class DeleteRunningServerTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_{[](core::Environment& env) {
    env.waits.stop_grace = std::chrono::seconds(60);
    env.waits.delete_pause = std::chrono::milliseconds(10);
  }};
  testkit::FakePrograms programs_;
  std::shared_ptr<process::ServerProcess> started_;
  std::int64_t pid_ = 0;

  fs::path mark(const char* name) const { return root_.outside() / name; }

  void SetUp() override {
#ifndef _WIN32
    programs_.write_program("cmd", testkit::FAKE_BATCH_CMD);
    const char* start_bat = "\"./server\"\n";
#else
    const char* start_bat = "@server.exe\r\n";
#endif
    const fs::path folder = root_.servers() / "Alpha";
    write_text(folder / "start.bat", start_bat);
    ASSERT_TRUE(core::write_meta(folder, {{"name", "Alpha"}, {"game", "palworld"}, {"status", "offline"}}));
    fs::create_directories(root_.outside());
    testkit::write_stand_in(folder / testkit::program_file_name("server"),
                            "append " + core::path_text(mark("pids")) + " {pid}\nread\nwrite " +
                                core::path_text(mark("stopping")) + " {line}\nwait " +
                                core::path_text(mark("release")) + "\nonfile zelvin.json\nwrite " +
                                core::path_text(mark("saved")) + " in its folder");
    Result<json> started = process::start_server("Alpha", false);
    ASSERT_TRUE(started) << started.error();
    started_ = process::find_running_server("Alpha")->process;
    pid_ = process::find_running_server("Alpha")->pid;
  }
  void TearDown() override {
    write_text(mark("release"), "");
    (void)process::stop_server("Alpha");
    // Its watcher lets go of the process as its last step, before the root goes.
    EXPECT_TRUE(eventually([&] { return started_.use_count() == 1; }));
  }
};

TEST_F(DeleteRunningServerTest, TheNameIsHeldFromTheStopToTheEnd) {
  std::future<Result<std::string>> deletion;
  const OnExit release([&] { write_text(mark("release"), ""); });  // before the deletion is awaited
  deletion = std::async(std::launch::async, [] { return app::delete_server("Alpha"); });
  ASSERT_TRUE(eventually([&] { return fs::exists(mark("stopping")); }));

  // The stop has taken the server out of the registry; its folder is about to go.
  const std::string deleting = "Le serveur \"Alpha\" est en cours de suppression.";
  Result<json> start = process::start_server("Alpha", false);
  ASSERT_FALSE(start) << *start;
  EXPECT_EQ(start.error(), deleting);
  Result<std::string> renamed = app::rename_server("Alpha", "Beta");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), deleting);
  Result<std::string> again = app::delete_server("Alpha");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), deleting);

  write_text(mark("release"), "");
  Result<std::string> deleted = deletion.get();
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, "Serveur \"Alpha\" supprimé.");
  EXPECT_FALSE(fs::exists(root_.servers() / "Alpha"));
  EXPECT_FALSE(fs::exists(root_.servers() / "Beta"));
  EXPECT_FALSE(process::is_running("Alpha"));
  EXPECT_EQ(read_text(mark("stopping")), "stop\n");
}

// A stop asked on the page holds the folder until the server has ended: a deletion waits
// for it, a start and a rename are refused, and the list shows the server as it did before.
TEST_F(DeleteRunningServerTest, AStopUnderWayHoldsTheFolderUntilTheServerEnded) {
  const OnExit release([&] { write_text(mark("release"), ""); });  // before the futures are awaited
  std::future<Result<json>> stop = std::async(std::launch::async, [] { return process::stop_server("Alpha"); });
  ASSERT_TRUE(eventually([&] { return fs::exists(mark("stopping")); }));
  // The server itself (under cmd on Windows, whose pid the registry holds).
  const std::string server_pid = read_text(mark("pids"));

  const std::string stopping = "Le serveur \"Alpha\" est en train de s'arrêter. Réessaie dans quelques secondes.";
  Result<json> start = process::start_server("Alpha", false);
  ASSERT_FALSE(start) << *start;
  EXPECT_EQ(start.error(), stopping);
  Result<std::string> renamed = app::rename_server("Alpha", "Beta");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(), stopping);
  EXPECT_TRUE(fs::exists(root_.servers() / "Alpha" / "zelvin.json"));
  const json listed = app::list_servers();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], "offline");

  std::future<Result<std::string>> deletion = std::async(std::launch::async, [] { return app::delete_server("Alpha"); });
  // A deletion that didn't wait for the stop would answer after its pause: it gets far
  // longer to show it. One that waits never answers before the server is let go.
  EXPECT_EQ(deletion.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
  write_text(mark("release"), "");
  Result<std::string> deleted = deletion.get();
  EXPECT_FALSE(testkit::process_alive(std::stoll(server_pid)) || testkit::process_alive(pid_))
      << "the deletion answers once the server has ended";
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, "Serveur \"Alpha\" supprimé.");
  EXPECT_EQ(read_text(mark("saved")), "in its folder\n") << "the server ended before its folder went";
  EXPECT_FALSE(fs::exists(root_.servers() / "Alpha"));
  EXPECT_FALSE(fs::exists(root_.servers() / "Beta"));
  EXPECT_EQ(*stop.get(), "Serveur \"Alpha\" arrêté.");
  EXPECT_EQ(read_text(mark("pids")), server_pid) << "never a second server process";
}

}  // namespace
}  // namespace zelvin
