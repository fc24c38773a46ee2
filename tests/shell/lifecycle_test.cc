// The window's life as the program lives it, each case in a program of its own under the
// virtual display: local storage across two runs, closing the window with servers running
// or an install under way, and a second start on the same home folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "platform/process.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "shell/startup.h"
#include "shell/window_gtk.h"
#include "tests/shell/page_driver.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using shelltest::run_in_page;
using shelltest::spin_until;
namespace fs = std::filesystem;

shell::GtkWindowBackend* backend = nullptr;

// The page's first call: once it came, the page runs. Every other call is left unanswered.
std::atomic<bool> page_listed{false};

bool list_servers_only(app::CommandCall& call) {
  if (call.name != "list_servers") return false;
  page_listed = true;
  std::thread([call = std::move(call)]() mutable { call.answer({true, json::array()}); }).detach();
  return true;
}

bool page_started() { return page_listed; }

WebKitWebView* view() { return backend->view(); }

std::string js_literal(const std::string& text) { return json(text).dump(); }
// ---- Local storage ----

// The storage child: opens the window, swaps the stored nickname for `value`, prints
// what was there, and closes the window as the user would; the process then ends as
// the product's does. Right before the nickname the page writes a burst of other keys, so
// that its writes are still on their way when the window is asked to close; the close
// then waits for them far longer than its usual limit, so that only the page's answer ends
// it. "--stuck" leaves the page in a script that never ends when the window is asked to
// close, and keeps the usual limit.
[[noreturn]] void storage_child(const std::string& value) {
  std::string previous = "unread";
  shell::run_with({list_servers_only, [&](shell::App& app) {
                     backend = &static_cast<shell::GtkWindowBackend&>(app.backend());
                     if (value != "--stuck") backend->set_storage_settle_limit(std::chrono::minutes(2));
                     g_idle_add(
                         [](gpointer data) -> gboolean {
                           auto& [value, previous] = *static_cast<std::pair<std::string, std::string*>*>(data);
                           const std::string swap =
                               value == "--stuck"
                                   ? "return 'stuck';"
                                   : "const old = localStorage.getItem('zelvin_username');"
                                     "for (let i = 0; i < 20000; i++) localStorage.setItem('burst' + i, 'v'.repeat(50));"
                                     "localStorage.setItem('zelvin_username', " + js_literal(value) + "); return old;";
                           if (spin_until(page_started)) {
                             auto swapped = run_in_page(view(), swap);
                             *previous = swapped.ok ? swapped.value.dump() : "error: " + swapped.error;
                           }
                           // Runs before anything the close asks of the page, and never ends.
                           if (value == "--stuck") {
                             webkit_web_view_evaluate_javascript(view(), "for (;;) {}", -1, nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr);
                           }
                           gtk_window_close(backend->window());
                           delete static_cast<std::pair<std::string, std::string*>*>(data);
                           return G_SOURCE_REMOVE;
                         },
                         new std::pair<std::string, std::string*>(value, &previous));
                   }});
  std::printf("%s\n", previous.c_str());
  shell::end_process();
}

std::string run_storage_child(const fs::path& user, const std::string& value) {
  platform::ProcessRequest request;
  request.program = "env";
  request.args = {"XDG_DATA_HOME=" + (user / "data").string(), "XDG_CACHE_HOME=" + (user / "cache").string(),
                  fs::read_symlink("/proc/self/exe").string(), "--storage-child", value};
  // A close that waits for ever would never end the child. Above the storage child's limit.
  request.time_limit = std::chrono::minutes(3);
  auto output = platform::run_to_completion(request);
  EXPECT_TRUE(output.ok()) << output.error();
  if (!output.ok()) return std::string();
  EXPECT_FALSE(output->timed_out) << "the window never closed";
  EXPECT_EQ(output->status.code, 0) << output->stderr_text;
  return output->stdout_text;
}

// Writes made right before the close are on disk for the next start: the close waits for
// the page's storage to settle.
TEST(ShellStorage, LocalStorageSurvivesASecondRun) {
  testkit::TempDir user;
  EXPECT_EQ(run_storage_child(user.path(), "Hélène"), "null\n");
  EXPECT_EQ(run_storage_child(user.path(), "Zoé"), "\"Hélène\"\n");
  EXPECT_EQ(run_storage_child(user.path(), "Inès"), "\"Zoé\"\n");
  EXPECT_TRUE(fs::is_directory(user.path() / "data" / "zelvin"));
}

// A page that never answers holds the close back only up to its limit.
TEST(ShellStorage, APageThatNeverAnswersStillLetsTheWindowClose) {
  testkit::TempDir user;
  EXPECT_EQ(run_storage_child(user.path(), "--stuck"), "\"stuck\"\n");
}

// ---- Closing the window with servers running ----

// The close child: its root is `root`; starts the servers named there through the real
// start, prints their ids, and closes the window as the user would. When run_with
// returns, the program ends as the product's does.
[[noreturn]] void close_child(const std::string& root) {
  core::Environment env = core::product_environment();
  env.root = root;
  core::set_environment(env);
  shell::run_with({{}, [&](shell::App& app) {
                     backend = &static_cast<shell::GtkWindowBackend&>(app.backend());
                     for (const char* name : {"polite", "deaf"}) {
                       // Each server keeps the grace it was started with: the polite one far
                       // more than its answer takes on a loaded machine, the deaf one a short
                       // one, which it takes all of.
                       core::Environment waits = core::environment();
                       waits.waits.stop_grace = name == std::string_view("polite") ? std::chrono::minutes(5)
                                                                                   : std::chrono::milliseconds(300);
                       core::set_environment(waits);
                       Result<json> started = process::start_server(name, false);
                       const auto entry = process::find_running_server(name);
                       std::printf("%s %lld\n", started ? "started" : started.error().c_str(),
                                   entry ? static_cast<long long>(entry->pid) : 0LL);
                     }
                     std::fflush(stdout);
                     g_idle_add(
                         [](gpointer) -> gboolean {
                           gtk_window_close(backend->window());
                           return G_SOURCE_REMOVE;
                         },
                         nullptr);
                   }});
  std::printf("closed\n");
  shell::end_process();
}

TEST(ShellClose, ClosingTheWindowStopsTheRunningServersFirst) {
  testkit::TempDir root;
  testkit::FakePrograms programs;
  programs.write_program("cmd", "[ \"$1\" = /C ] && [ \"$2\" = call ] && [ \"$3\" = '.\\start.bat' ] || exit 64; exec sh ./start.bat");
  const std::vector<std::pair<std::string, std::string>> servers = {
      {"polite", "read\nwrite said.txt bye {line}"}, {"deaf", "sleep 60000"}};
  for (const auto& [name, script] : servers) {
    const fs::path folder = root.path() / "servers" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "zelvin.json") << json{{"name", name}, {"game", "palworld"}, {"status", "offline"}}.dump();
    std::ofstream(folder / "start.bat") << "exec ./server\n";
    testkit::write_stand_in(folder / "server", script);
  }
  platform::ProcessRequest request;
  request.program = fs::read_symlink("/proc/self/exe").string();
  request.args = {"--close-child", root.path().string()};
  auto output = platform::run_to_completion(request);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->status.code, 0) << output->stderr_text;

  std::istringstream lines(output->stdout_text);
  std::vector<long long> pids;
  std::string word;
  long long pid = 0;
  while (lines >> word && word == "started" && lines >> pid) pids.push_back(pid);
  ASSERT_EQ(pids.size(), 2u) << output->stdout_text;
  EXPECT_EQ(word, "closed") << output->stdout_text;
  // Stopped before the program ended: told to stop, ended, and shown offline.
  std::ifstream said(root.path() / "servers" / "polite" / "said.txt");
  std::string said_line;
  std::getline(said, said_line);
  EXPECT_EQ(said_line, "bye stop");
  // Ended, not only told to end: a killed process may take a moment to be gone.
  for (long long server : pids) {
    EXPECT_TRUE(spin_until([&] { return !testkit::process_alive(server); })) << server;
  }
  for (const auto& [name, script] : servers) {
    std::ifstream record(root.path() / "servers" / name / "zelvin.json");
    EXPECT_EQ(json::parse(record).value("status", ""), "offline") << name;
  }
}

// ---- Closing the window during an install ----

std::string whole_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.ends_with('\n') ? text : std::string();
}

// The install child: its root is `root`, where SteamCMD holds in its download. Creates a
// Palworld server through the real creation and closes the window as the user would once
// SteamCMD downloads. When run_with returns it prints whether SteamCMD has ended, and then
// how the creation ended.
[[noreturn]] void install_child(const std::string& root) {
  core::Environment env = core::product_environment();
  env.root = root;
  core::set_environment(std::move(env));
  std::string created;
  std::optional<std::thread> creation;
  const fs::path pid_file = fs::path(root) / "steamcmd.pid";
  shell::run_with({{}, [&](shell::App& app) {
                     backend = &static_cast<shell::GtkWindowBackend&>(app.backend());
                     creation.emplace([&] {
                       const Result<std::string> answer = app::create_server({{"game", "palworld"}, {"name", "Pal"}});
                       created = answer ? *answer : answer.error();
                     });
                     g_idle_add(
                         [](gpointer data) -> gboolean {
                           const fs::path& file = *static_cast<const fs::path*>(data);
                           (void)spin_until([&] { return !whole_line(file).empty(); }, std::chrono::minutes(2));
                           gtk_window_close(backend->window());
                           return G_SOURCE_REMOVE;
                         },
                         const_cast<fs::path*>(&pid_file));
                   }});
  const std::string pid = whole_line(pid_file);
  const bool ended = !pid.empty() && spin_until([&] { return !testkit::process_alive(std::stoll(pid)); });
  std::printf("steamcmd %s\n", ended ? "ended" : "runs");
  std::fflush(stdout);
  if (ended) {
    creation->join();
    std::printf("created: %s\n", created.c_str());
  }
  shell::end_process();
}

TEST(ShellClose, ClosingTheWindowEndsAnInstallAndLeavesItInstalling) {
  testkit::TempDir root;
  testkit::FakePrograms programs;
  programs.add("reg", "out     Installed    REG_DWORD    0x1");
  std::ofstream(root.path() / "dx_installed.marker", std::ios::binary) << "ok";
  testkit::write_stand_in(root.path() / "steamcmd" / "steamcmd.exe",
                          "out  Update state (0x61) downloading, progress: 1.31 (32944546 / 2521022188)\n"
                          "write " + (root.path() / "steamcmd.pid").string() + " {pid}\n"
                          "sleep 600000");
  platform::ProcessRequest request;
  request.program = fs::read_symlink("/proc/self/exe").string();
  request.args = {"--install-child", root.path().string()};
  auto output = platform::run_to_completion(request);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->status.code, 0) << output->stderr_text;
  // Ended by the close itself, not only when the program ends; the creation then ended
  // without writing its outcome.
  EXPECT_TRUE(output->stdout_text.starts_with("steamcmd ended\ncreated: ")) << output->stdout_text;
  std::ifstream record(root.path() / "servers" / "Pal" / "zelvin.json");
  const json written = json::parse(record, nullptr, false);
  EXPECT_EQ(written.value("status", ""), "installing") << written.dump();
  EXPECT_FALSE(written.contains("error_msg")) << written.dump();
}

// ---- Two starts ----

// The program's own start on the home folder `home` (its root ~/Zelvin, `home` the user's
// home for its lock, the lock's other base folders in it), until its window is closed.
[[noreturn]] void start_child(const std::string& home) {
  core::Environment env = core::product_environment();
  env.instance_lock_folders = {
      .home = home, .user_runtime_folders = fs::path(home) / "users", .temporary = fs::path(home) / "tmp"};
  core::set_environment(env);
  shell::run();
  shell::end_process();
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> files_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

// The second start runs with a runtime folder named in its environment, the first without:
// the environment doesn't change which lock a start meets.
TEST(ShellSecondStart, ASecondZelvinOnTheSameHomeEndsAtOnceAndTouchesNothing) {
  testkit::TempDir home;
  fs::create_directories(home.path() / "tmp");
  fs::create_directories(home.path() / "run");
  const fs::path record = home.path() / "Zelvin" / "servers" / "Alpha" / "zelvin.json";
  fs::create_directories(record.parent_path());
  // Shown offline, and so rewritten, once the first Zelvin's page has listed the servers.
  std::ofstream(record) << json{{"name", "Alpha"}, {"game", "palworld"}, {"status", "online"}}.dump();
  const auto zelvin = [&](const std::string& runtime_setting) {
    platform::ProcessRequest request;
    request.program = "env";
    request.args = {runtime_setting,
                    "HOME=" + home.path().string(),
                    "XDG_DATA_HOME=" + (home.path() / "data").string(),
                    "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
                    fs::read_symlink("/proc/self/exe").string(),
                    "--start-child",
                    home.path().string()};
    request.stdout_mode = request.stderr_mode = platform::Stream::Null;
    request.ends_with_this_process = true;
    return request;
  };
  auto first = platform::start_process(zelvin("--unset=XDG_RUNTIME_DIR"));
  ASSERT_TRUE(first.ok()) << first.error();
  const bool listed = spin_until(
      [&] {
        std::ifstream in(record);
        return json::parse(in, nullptr, false).value("status", "") == "offline";
      },
      std::chrono::minutes(2));
  ASSERT_TRUE(listed) << "the first Zelvin never listed its servers";
  const auto before = files_under(home.path() / "Zelvin");

  // At once: a limit that the second start never comes near.
  platform::ProcessRequest second_request = zelvin("XDG_RUNTIME_DIR=" + (home.path() / "run").string());
  second_request.time_limit = std::chrono::minutes(2);
  auto second = platform::run_to_completion(second_request);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->timed_out) << "the second Zelvin stayed open";
  EXPECT_EQ(second->status.code, 0);
  EXPECT_FALSE(first->has_ended()) << "the first Zelvin must remain";
  EXPECT_EQ(files_under(home.path() / "Zelvin"), before);
  EXPECT_EQ(files_under(home.path() / ".cache" / "zelvin").size(), 1u) << "one lock, in the user's folder in the home";
  first->end_tree();
  (void)first->wait();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--storage-child") storage_child(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--close-child") close_child(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--install-child") install_child(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--start-child") start_child(argv[2]);
  // What the windows keep (local storage, caches) goes to a home of the test's own.
  testkit::TempDir user;
  setenv("HOME", user.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (user.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (user.path() / "cache").c_str(), 1);
  return RUN_ALL_TESTS();
}
