#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "core/environment.h"
#include "core/server_meta.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"

namespace zelvin::testkit {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t pid_in(const std::filesystem::path& file) {
  std::int64_t pid = 0;
  eventually([&] {
    const std::string text = read_text(file);
    if (text.empty() || text.back() != '\n') return false;
    pid = std::stoll(text);
    return true;
  });
  return pid;
}

// Each server leaves a grandchild behind (its pid in grandchild.pid) that must be gone
// after the stop, whether the server itself ends on "stop" or has to be ended.
struct StopCase {
  const char* what;
  const char* script;
  bool show_cmd;
  bool ends_on_stop;
};

class ServerStop : public ProcessTest {
 protected:
  void expect_stop_ends_tree(const StopCase& c) {
    SCOPED_TRACE(c.what);
    // A long grace where the server is expected to end by itself, so that not waiting for
    // the grace shows even on a slow machine.
    core::Environment env = core::environment();
    env.waits.stop_grace = c.ends_on_stop ? 20s : 300ms;
    core::set_environment(env);
    const bool shell_script = std::string_view(c.script).find("setsid") != std::string_view::npos;
    const auto folder = shell_script ? make_server("srv", json{{"game", "palworld"}}, std::string(c.script))
                                     : make_script_server("srv", c.script);
    std::filesystem::remove(folder / "grandchild.pid");
    ASSERT_TRUE(start("srv", c.show_cmd).ok());
    const std::int64_t grandchild = pid_in(folder / "grandchild.pid");
    ASSERT_GT(grandchild, 0);
    const std::int64_t pid = process::find_running_server("srv")->pid;

    const auto began = Clock::now();
    EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
    const auto took = Clock::now() - began;
    if (c.ends_on_stop) {
      EXPECT_LT(took, 10s) << "a server that ends on stop isn't kept waiting for the grace";
      EXPECT_EQ(read_text(folder / "said.txt"), "bye stop\n");
    } else {
      EXPECT_GE(took, 300ms) << "the grace comes first";
    }
    EXPECT_FALSE(process::is_running("srv"));
    EXPECT_TRUE(eventually([&] { return !process_alive(grandchild) && !process_alive(pid); }));
    EXPECT_TRUE(eventually([&] { return status_of("srv") == "offline"; }));
  }
};

TEST_F(ServerStop, EndsTheServerAndWhatItStarted) {
  const std::vector<StopCase> cases = {
      {"ends on stop", "spawn grandchild.pid\nread\nwrite said.txt bye {line}", false, true},
      {"ignores its input", "spawn grandchild.pid\nsleep 60000", false, false},
#ifndef _WIN32
      // A shell script for the stand-in cmd, in place of the stand-in server.
      {"a child in a session of its own",
       "setsid sleep 60 & echo $! > grandchild.pid; while :; do sleep 1; done\n", false, false},
#endif
  };
  for (const StopCase& c : cases) expect_stop_ends_tree(c);
}

TEST_F(ServerStop, AServerThatIsNotRunningIsMarkedOffline) {
  make_script_server("srv", "out hi");
  core::set_server_status("srv", "online");
  const auto began = Clock::now();
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  EXPECT_LT(Clock::now() - began, 200ms);
  EXPECT_EQ(status_of("srv"), "offline");

  for (const char* name : {"missing", "..", "a\\b"}) {
    EXPECT_EQ(*process::stop_server(name), "Serveur \"" + std::string(name) + "\" arrêté.");
  }
  EXPECT_FALSE(std::filesystem::exists(root_.servers() / "missing"));
}

TEST_F(ServerStop, AServerThatDoesNotReadItsInputStallsOnlyTheWriter) {
  make_script_server("srv", "sleep 60000");
  ASSERT_TRUE(start("srv").ok());
  const std::string big(64 * 1024, 'x');
  Result<json> answer = process::send_console_command("srv", big);
  for (int i = 0; i < 8 && answer.ok(); ++i) {
    std::thread other([] {
      const auto began = Clock::now();
      (void)process::is_running("srv");
      (void)process::get_server_logs("srv");
      EXPECT_LT(Clock::now() - began, 100ms) << "the registry isn't held by a blocked write";
    });
    answer = process::send_console_command("srv", big);
    other.join();
  }
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().starts_with("Erreur écriture commande: ")) << answer.error();
  EXPECT_TRUE(process::is_running("srv")) << "a failed write leaves the server in place";

  const std::int64_t pid = process::find_running_server("srv")->pid;
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  EXPECT_TRUE(eventually([&] { return !process_alive(pid); }));
}

// Sends that queue on a server that doesn't read its input don't hold up its stop: they fail
// as soon as the stop begins, and the stop takes its own write's limit and the grace.
TEST_F(ServerStop, DoesNotQueueBehindPendingConsoleWrites) {
  core::Environment env = core::environment();
  env.waits.console_write_limit = 1s;
  env.waits.stop_grace = 300ms;
  core::set_environment(env);
  make_script_server("srv", "sleep 60000");
  ASSERT_TRUE(start("srv").ok());
  const std::int64_t pid = process::find_running_server("srv")->pid;

  constexpr int SENDS = 10;
  std::vector<Result<json>> answers(SENDS, fail("pas de réponse"));
  std::vector<Clock::time_point> answered(SENDS);
  std::vector<std::thread> senders;
  const std::string big(200'000, 'x');
  for (int i = 0; i < SENDS; ++i) {
    senders.emplace_back([&, i] {
      answers[i] = process::send_console_command("srv", big);
      answered[i] = Clock::now();
    });
  }
  std::this_thread::sleep_for(200ms);  // the first write fills the pipe, the others wait

  const auto began = Clock::now();
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  const auto took = Clock::now() - began;
  for (std::thread& sender : senders) sender.join();

  EXPECT_LT(took, env.waits.console_write_limit + env.waits.stop_grace + 700ms);
  for (int i = 0; i < SENDS; ++i) {
    ASSERT_FALSE(answers[i].ok()) << i;
    EXPECT_EQ(answers[i].error(), "Serveur \"srv\" non démarré.") << i;
    EXPECT_LT(answered[i] - began, 300ms) << "send " << i << " fails once the stop begins";
  }
  EXPECT_TRUE(eventually([&] { return !process_alive(pid); }));
}

// A send cut short by the stop leaves part of its line in the pipe; the stop request still
// reaches the server as a line of its own, and a server that ends on it isn't forced down.
TEST_F(ServerStop, StopAfterACutWriteIsALineOfItsOwn) {
  core::Environment env = core::environment();
  env.waits.console_write_limit = 5s;
  env.waits.stop_grace = 20s;
  core::set_environment(env);
  const auto folder = make_script_server(
      "srv", "sleep 1000\nnote lengths.txt {len}\nuntil stop");
  ASSERT_TRUE(start("srv").ok());

  Result<json> sent = fail("pas de réponse");
  std::thread sender([&] { sent = process::send_console_command("srv", std::string(200'000, 'x')); });
  std::this_thread::sleep_for(200ms);
  const auto began = Clock::now();
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  sender.join();
  EXPECT_LT(Clock::now() - began, 10s) << "the server ended on its stop request";
  ASSERT_FALSE(sent.ok());
  const std::string lengths = read_text(folder / "lengths.txt");
  EXPECT_TRUE(lengths.ends_with("\n4\n")) << lengths;
  EXPECT_LT(std::stoul(lengths), 200'000u) << "the first line is the part that was written";
}

}  // namespace
}  // namespace zelvin::testkit
