// Servers started in a console window of their own, as zelvin.exe starts them: a window
// program without standard streams. Under wine these need a display (label windowed).
#include <gtest/gtest.h>

#include <chrono>

#include "core/environment.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/ark_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::testkit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits for the server's next input line: a console's input blocks until the user types,
// NUL ends at once. (Elsewhere the input is the test runner's: the server sleeps instead.)
#ifdef _WIN32
constexpr const char* WAIT_FOR_INPUT = "read";
#else
constexpr const char* WAIT_FOR_INPUT = "sleep 60000";
#endif

// Both fixtures start their servers as zelvin.exe does: a window program has no standard
// streams to hand on.
class VisibleConsole : public ProcessTest {
 protected:
  Result<json> start_shown(const std::string& name) {
    WithoutStandardStreams window_program;
    return start(name, true);
  }
};

class ArkVisibleConsole : public ArkLaunch {
 protected:
  Result<json> start_shown(const std::string& name) {
    WithoutStandardStreams window_program;
    return start(name, true);
  }
};

TEST_F(VisibleConsole, TheServerGetsTheConsoleAndRunsUntilStopped) {
  if (no_console_window()) GTEST_SKIP() << WINE_NO_CONSOLE_WINDOW;
  const auto folder = make_script_server(
      "Mon serveur & co", std::string("console console.txt\nspawn grandchild.pid\n") + WAIT_FOR_INPUT +
                              "\nwrite ended.txt read {line}");
  Result<json> answer = start_shown("Mon serveur & co");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::optional<process::RunningServer> entry = process::find_running_server("Mon serveur & co");
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->input);
  ASSERT_TRUE(eventually([&] { return read_text(folder / "console.txt").ends_with("\n"); }));
#ifdef _WIN32
  // Its input is the window's, not NUL: the read waits for what is typed there.
  EXPECT_EQ(read_text(folder / "console.txt"), "console\n") << "the server writes into its window and reads from it";
#else
  EXPECT_EQ(read_text(folder / ".cmd_args"), "/K\ncall\n.\\start.bat\n");
#endif
  EXPECT_TRUE(process::is_running("Mon serveur & co"));
  EXPECT_EQ(status_of("Mon serveur & co"), "online");
  EXPECT_EQ(process::send_console_command("Mon serveur & co", "x").error(), "stdin indisponible.");
  EXPECT_EQ(*process::get_server_logs("Mon serveur & co"), json::array());

  EXPECT_EQ(*process::stop_server("Mon serveur & co"), "Serveur \"Mon serveur & co\" arrêté.");
  EXPECT_TRUE(eventually([&] { return !process_alive(entry->pid); }));
  EXPECT_FALSE(fs::exists(folder / "ended.txt")) << "the server waited for what is typed in its window until stopped";
}

// No "stop" can be sent to a console of its own: the tree is ended after the short pause,
// not after the grace that a server asked to stop gets to save.
TEST_F(VisibleConsole, AStopEndsTheTreeAfterThePauseNotTheGrace) {
  if (no_console_window()) GTEST_SKIP() << WINE_NO_CONSOLE_WINDOW;
  core::Environment env = core::environment();
  env.waits.stop_grace = env.waits.minecraft_stop_grace = LONG_GRACE;
  env.waits.unasked_stop_pause = 300ms;
  core::set_environment(env);
  const auto folder = make_script_server("srv", std::string("spawn grandchild.pid\n") + WAIT_FOR_INPUT);
  ASSERT_TRUE(start_shown("srv").ok());
  ASSERT_TRUE(eventually([&] { return read_text(folder / "grandchild.pid").ends_with("\n"); }));
  const std::int64_t grandchild = std::stoll(read_text(folder / "grandchild.pid"));
  const std::int64_t pid = process::find_running_server("srv")->pid;

  const auto began = Clock::now();
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  const auto took = Clock::now() - began;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, WELL_WITHIN_GRACE) << "a server that was not asked to stop isn't given the grace";
  EXPECT_FALSE(process::is_running("srv"));
  EXPECT_TRUE(eventually([&] { return !process_alive(grandchild) && !process_alive(pid); }));
  EXPECT_TRUE(eventually([&] { return status_of("srv") == "offline"; }));
}

TEST_F(ArkVisibleConsole, RunsTheConsoleScriptWithoutTail) {
  if (no_console_window()) GTEST_SKIP() << WINE_NO_CONSOLE_WINDOW;
  const fs::path folder = make_ark("Arche", "append LOG seen only in the log");
  ASSERT_TRUE(start_shown("Arche"));
  EXPECT_TRUE(eventually([&] { return fs::exists(folder / "ark_args"); }));
  EXPECT_TRUE(read_text(folder / "start.bat").find("title Arche - Zelvin (ARK)\r\n") != std::string::npos);
#ifndef _WIN32
  EXPECT_EQ(read_text(folder / ".cmd_args"), "/K\ncall\n.\\start.bat\n");
#endif
  // The log holds the server's line, and the console has nothing: a tail puts its notices
  // into the console before the start answers, so none was started.
  EXPECT_TRUE(eventually([&] { return read_text(log_of(folder)) == "seen only in the log\n"; }));
  Result<json> console = process::get_server_logs("Arche");
  ASSERT_TRUE(console);
  EXPECT_EQ(*console, json::array());
}

}  // namespace
}  // namespace zelvin::testkit
