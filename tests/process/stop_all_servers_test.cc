// When the window closes every running server is stopped, all at once, before the program
// ends. A program of its own: from then on it takes no start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/environment.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"
#include "tests/support/test_files.h"

namespace zelvin::testkit {
namespace {

using Clock = std::chrono::steady_clock;

class StopAllServers : public ProcessTest {};

TEST_F(StopAllServers, StopsEveryServerAtOnceAndWritesOffline) {
  // Two servers that end on "stop" only once the other has been asked too: each can say
  // goodbye within its grace only when their stops run at the same time. A third ignores
  // the stop and is ended after its own short grace.
  const std::filesystem::path marks = root_.outside();
  const auto asked = [&](const char* name) { return core::path_text(marks / (std::string(name) + ".asked")); };
  // Their grace is far longer than the stops take, and shorter than the stand-ins' 60 s wait,
  // so that one stopped after the other is ended before it says goodbye.
  core::Environment env = core::environment();
  env.waits.stop_grace = 30s;
  core::set_environment(env);
  const auto left = make_script_server(
      "left", "read\nwrite " + asked("left") + " {line}\nwait " + asked("right") + "\nwrite said.txt bye {line}");
  const auto right = make_script_server(
      "right", "read\nwrite " + asked("right") + " {line}\nwait " + asked("left") + "\nwrite said.txt bye {line}");
  for (const char* name : {"left", "right"}) ASSERT_TRUE(start(name).ok()) << name;
  constexpr auto deaf_grace = 300ms;
  env.waits.stop_grace = deaf_grace;
  core::set_environment(env);
  make_script_server("deaf", "sleep 60000");
  ASSERT_TRUE(start("deaf").ok());
  std::vector<std::int64_t> pids;
  for (const char* name : {"left", "right", "deaf"}) {
    pids.push_back(process::find_running_server(name)->pid);
    ASSERT_EQ(status_of(name), "online");
  }

  const auto began = Clock::now();
  process::stop_all_servers();
  EXPECT_GE(Clock::now() - began, deaf_grace) << "a server that ignores the stop gets its grace";

  EXPECT_EQ(read_text(left / "said.txt"), "bye stop\n") << "the servers are stopped at the same time";
  EXPECT_EQ(read_text(right / "said.txt"), "bye stop\n") << "the servers are stopped at the same time";
  EXPECT_TRUE(process::running_server_names().empty());
  for (std::int64_t pid : pids) EXPECT_TRUE(eventually([&] { return !process_alive(pid); })) << pid;
  for (const char* name : {"left", "right", "deaf"}) EXPECT_EQ(status_of(name), "offline") << name;

  // Nothing starts any more behind the closed window.
  EXPECT_FALSE(start("left").ok());
  EXPECT_FALSE(process::is_running("left"));
  EXPECT_EQ(status_of("left"), "offline");
}

// A stop asked on the page and still under way when the window closes: the close waits
// for it, so that the server is not cut off while it saves.
TEST_F(StopAllServers, WaitsForAStopUnderWay) {
  core::Environment env = core::environment();
  env.waits.stop_grace = LONG_GRACE;
  core::set_environment(env);
  const std::filesystem::path marks = root_.outside();
  const auto mark = [&](const char* name) { return core::path_text(marks / name); };
  make_script_server("saving", "read\nwrite " + mark("stopping") + " {line}\nwait " + mark("release") +
                                   "\nwrite " + mark("saved") + " saved");
  ASSERT_TRUE(start("saving").ok());
  const std::int64_t pid = process::find_running_server("saving")->pid;
  std::jthread stop([] { (void)process::stop_server("saving"); });
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marks / "stopping"); }));

  std::string saved_at_close;
  std::atomic<bool> closed{false};
  std::jthread close([&] {
    process::stop_all_servers();
    saved_at_close = read_text(marks / "saved");
    closed = true;
  });
  // The server is let go only once the close is seen waiting for the stop under way: a
  // close that doesn't wait returns, however late, while the server still holds its save.
  const bool waiting = eventually([&] { return closed || process::stops_waiting("saving") == 1; });
  EXPECT_TRUE(waiting) << "the close never waited for the stop under way";
  EXPECT_FALSE(closed) << "the close returned while the stop was still under way";
  write_bytes(marks / "release", "");
  close.join();
  EXPECT_EQ(saved_at_close, "saved\n") << "the close returns once the server has saved and ended";
  EXPECT_FALSE(process_alive(pid));
  EXPECT_TRUE(process::running_server_names().empty());
  stop.join();
  EXPECT_EQ(status_of("saving"), "offline");
}

}  // namespace
}  // namespace zelvin::testkit
