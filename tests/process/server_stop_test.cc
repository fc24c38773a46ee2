#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "core/environment.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"
#include "tests/support/test_files.h"

namespace zelvin::testkit {
namespace {

using Clock = std::chrono::steady_clock;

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
    env.waits.stop_grace = c.ends_on_stop ? LONG_GRACE : 300ms;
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
      EXPECT_LT(took, WELL_WITHIN_GRACE) << "a server that ends on stop isn't kept waiting for the grace";
      EXPECT_EQ(read_text(folder / "said.txt"), "bye stop\n");
    } else {
      EXPECT_GE(took, 300ms) << "the grace comes first";
    }
    EXPECT_FALSE(process::is_running("srv"));
    EXPECT_TRUE(eventually([&] { return !process_alive(grandchild) && !process_alive(pid); }));
    EXPECT_TRUE(eventually([&] { return status_of("srv") == "offline"; }));
  }

  void set_waits(core::Millis write_limit, core::Millis grace) {
    core::Environment env = core::environment();
    env.waits.console_write_limit = write_limit;
    env.waits.stop_grace = grace;
    core::set_environment(env);
  }

  // A server "srv" that reads the first line of its input and leaves it in the mark "seen",
  // then reads no more until the test lets it go; then it runs `then`. Its sends get a limit
  // that no step of these tests comes near, and it gets a long grace.
  std::filesystem::path make_held_server(const std::string& then) {
    set_waits(120s, LONG_GRACE);
    return make_script_server("srv", "read\nwrite " + core::path_text(mark("seen")) + " {line}\nwait " +
                                         core::path_text(mark("go")) + "\n" + then);
  }
  std::filesystem::path mark(const char* name) const { return root_.outside() / name; }
  // A send whose first line the held server reads, and whose rest is more than the pipe
  // holds: once "seen" holds that line, the write is under way and can't end by itself
  // until the server is let go.
  static std::string held_send() { return "first\n" + std::string(200'000, 'x'); }
  bool write_seen() {
    return eventually([&] { return read_text(mark("seen")) == "first\n"; });
  }
  void let_go() { write_bytes(mark("go"), ""); }

  // Makes a held send to "srv"; once it is under way, runs `meanwhile`, then stops the
  // server. Only once the stop has cut the send short (and `before_let_go` has run) is the
  // server let go, to read the stop request and end on it. Returns the send's answer.
  Result<json> send_held_then_stop(const std::function<void()>& meanwhile,
                                   const std::function<void()>& before_let_go = [] {}) {
    Result<json> sent = fail("pas de réponse");
    Result<json> stopped = fail("pas de réponse");
    std::atomic<bool> sent_ended{false};
    std::jthread sender([&] {
      sent = process::send_console_command("srv", held_send());
      sent_ended = true;
    });
    const Finally release{[&] { let_go(); }};  // also when a check ends early
    if (!write_seen()) {
      ADD_FAILURE() << "the send never reached the server";
      let_go();
      sender.join();
      return sent;
    }
    meanwhile();
    std::jthread stopper([&] { stopped = process::stop_server("srv"); });
    EXPECT_TRUE(eventually([&] { return sent_ended.load(); })) << "the stop cuts the send short";
    before_let_go();
    const auto let_go_at = Clock::now();
    let_go();
    stopper.join();
    EXPECT_LT(Clock::now() - let_go_at, WELL_WITHIN_GRACE) << "the server ended on its stop request";
    EXPECT_EQ(*stopped, "Serveur \"srv\" arrêté.");
    sender.join();
    return sent;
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
  // Waits that a stop with no server to wait for would show.
  core::Environment env = core::environment();
  env.waits.stop_grace = env.waits.unasked_stop_pause = LONG_GRACE;
  core::set_environment(env);
  make_script_server("srv", "out hi");
  core::set_server_status("srv", "online");
  const auto began = Clock::now();
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");
  EXPECT_LT(Clock::now() - began, WELL_WITHIN_GRACE);
  EXPECT_EQ(status_of("srv"), "offline");

  for (const char* name : {"missing", "..", "a\\b"}) {
    EXPECT_EQ(*process::stop_server(name), "Serveur \"" + std::string(name) + "\" arrêté.");
  }
  EXPECT_FALSE(std::filesystem::exists(root_.servers() / "missing"));
}

// A send to a server that doesn't read its input holds only its sender: the registry's
// other calls answer while it is held, and it is still under way when the stop cuts it. A
// send that can't finish fails at its limit and leaves its server in place.
TEST_F(ServerStop, AServerThatDoesNotReadItsInputStallsOnlyTheWriter) {
  make_held_server("until stop");
  ASSERT_TRUE(start("srv").ok());
  const Result<json> held = send_held_then_stop([] {
    EXPECT_TRUE(process::is_running("srv"));
    EXPECT_EQ(*process::get_server_logs("srv"), json::array());
  });
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "Serveur \"srv\" non démarré.") << "the other calls answered while the send was held";

  // A server that never reads: the send's limit comes.
  set_waits(300ms, 300ms);
  make_script_server("deaf", "sleep 60000");
  ASSERT_TRUE(start("deaf").ok());
  Result<json> answer = process::send_console_command("deaf", std::string(200'000, 'x'));
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().starts_with("Erreur écriture commande: ")) << answer.error();
  EXPECT_TRUE(process::is_running("deaf")) << "a failed write leaves the server in place";

  const std::int64_t pid = process::find_running_server("deaf")->pid;
  EXPECT_EQ(*process::stop_server("deaf"), "Serveur \"deaf\" arrêté.");
  EXPECT_TRUE(eventually([&] { return !process_alive(pid); }));
}

// Sends that queue on a server that doesn't read its input don't hold up its stop: once the
// stop begins, the write under way gives up and those waiting fail, all while the server
// still reads nothing. (A stop whose own write can't finish gives up at its limit: above.)
TEST_F(ServerStop, DoesNotQueueBehindPendingConsoleWrites) {
  make_held_server("until stop");
  ASSERT_TRUE(start("srv").ok());
  const std::int64_t pid = process::find_running_server("srv")->pid;

  constexpr int QUEUED = 9;
  std::vector<Result<json>> answers(QUEUED, fail("pas de réponse"));
  std::atomic<int> answered{0};
  std::vector<std::jthread> senders;
  const std::shared_ptr<process::ConsoleInput> input = process::find_running_server("srv")->input;
  const Result<json> held = send_held_then_stop(
      [&] {
        for (int i = 0; i < QUEUED; ++i) {
          senders.emplace_back([&, i] {
            answers[i] = process::send_console_command("srv", "queued " + std::to_string(i));
            ++answered;
          });
        }
        // The stop begins only once every send waits its turn behind the held write.
        EXPECT_TRUE(eventually([&] { return input->writes_waiting() == QUEUED || answered > 0; }));
        EXPECT_EQ(input->writes_waiting(), QUEUED) << "the sends queue behind the held write";
        EXPECT_EQ(answered, 0);
      },
      [&] {
        EXPECT_TRUE(eventually([&] { return answered == QUEUED; })) << "the queued sends end while the server is held";
      });
  for (std::jthread& sender : senders) sender.join();
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "Serveur \"srv\" non démarré.");
  for (int i = 0; i < QUEUED; ++i) {
    ASSERT_FALSE(answers[i].ok()) << i;
    EXPECT_EQ(answers[i].error(), "Serveur \"srv\" non démarré.") << i;
  }
  EXPECT_TRUE(eventually([&] { return !process_alive(pid); }));
}

// A send cut short by the stop leaves part of its line in the pipe; the stop request still
// reaches the server as a line of its own, and a server that ends on it isn't forced down.
TEST_F(ServerStop, StopAfterACutWriteIsALineOfItsOwn) {
  const auto folder = make_held_server("note lengths.txt {len}\nuntil stop");
  ASSERT_TRUE(start("srv").ok());
  const Result<json> sent = send_held_then_stop([] {});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "Serveur \"srv\" non démarré.");
  const std::string lengths = read_text(folder / "lengths.txt");
  EXPECT_TRUE(lengths.ends_with("\n4\n")) << lengths;
  EXPECT_LT(std::stoul(lengths), 200'000u) << "the first line is the part that was written";
}

}  // namespace
}  // namespace zelvin::testkit
