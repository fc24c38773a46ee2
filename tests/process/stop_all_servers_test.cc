// When the window closes every running server is stopped, all at once, before the program
// ends. A program of its own: from then on it takes no start.
#include <gtest/gtest.h>

#include <chrono>

#include "core/environment.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"

namespace zelvin::testkit {
namespace {

using Clock = std::chrono::steady_clock;

class StopAllServers : public ProcessTest {};

TEST_F(StopAllServers, StopsEveryServerAtOnceAndWritesOffline) {
  constexpr auto grace = 1500ms;
  core::Environment env = core::environment();
  env.waits.stop_grace = grace;
  core::set_environment(env);
  const auto polite = make_script_server("polite", "read\nwrite said.txt bye {line}");
  make_script_server("deaf1", "sleep 60000");
  make_script_server("deaf2", "sleep 60000");
  std::vector<std::int64_t> pids;
  for (const char* name : {"polite", "deaf1", "deaf2"}) {
    ASSERT_TRUE(start(name).ok()) << name;
    pids.push_back(process::find_running_server(name)->pid);
    ASSERT_EQ(status_of(name), "online");
  }

  const auto began = Clock::now();
  process::stop_all_servers();
  const auto took = Clock::now() - began;
  EXPECT_GE(took, grace) << "a server that ignores the stop gets its grace";
  EXPECT_LT(took, 2 * grace - 200ms) << "the servers are stopped at the same time, not one after another";

  EXPECT_EQ(read_text(polite / "said.txt"), "bye stop\n");
  EXPECT_TRUE(process::running_server_names().empty());
  for (std::int64_t pid : pids) EXPECT_TRUE(eventually([&] { return !process_alive(pid); })) << pid;
  for (const char* name : {"polite", "deaf1", "deaf2"}) EXPECT_EQ(status_of(name), "offline") << name;

  // Nothing starts any more behind the closed window.
  EXPECT_FALSE(start("polite").ok());
  EXPECT_FALSE(process::is_running("polite"));
  EXPECT_EQ(status_of("polite"), "offline");
}

}  // namespace
}  // namespace zelvin::testkit
