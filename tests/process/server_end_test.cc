// A server that ends by itself: offline at once, whatever still holds its output, and
// nothing of its tree left running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"
#include "tests/support/test_files.h"

namespace zelvin::testkit {
namespace {

class ServerEnd : public ProcessTest {
 protected:
  bool ended_and_offline(const std::string& name) {
    return eventually([&] { return process::held_state(name) == process::HeldState::free && status_of(name) == "offline"; });
  }
};

// The server leaves a process of its own that keeps its output open and sleeps far longer
// than any wait here: that process is ended with the server's end, as a stop would end it.
TEST_F(ServerEnd, WhatItLeftRunningEndsWithIt) {
  const auto folder = make_script_server("srv",
                                         "onfile second\nout second run\nread\nexit 0\n"
                                         "on\nhold holder.pid\nout crashed\nexit 3");
  ASSERT_TRUE(start("srv").ok());
  const std::int64_t holder = pid_in(folder / "holder.pid");
  ASSERT_GT(holder, 0);
  const bool holder_ended = eventually([&] { return !process_alive(holder); });
  EXPECT_TRUE(holder_ended) << "pid " << holder;
  // Only a process still running is ended here: once it has ended, its id may already be
  // another test's process.
  if (!holder_ended) kill_process(holder);

  EXPECT_TRUE(ended_and_offline("srv"));
  EXPECT_EQ(logs_until("srv", 1), std::vector<std::string>{"crashed"});
  write_bytes(folder / "second", "");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 1), std::vector<std::string>{"second run"});
}

#ifndef _WIN32
// A process that left the server's tree (a session of its own, given to another parent at
// the server's end) is out of the reach of the tree's end, and holds the server's output
// for as long as it likes. The server is offline and can start again all the same, and
// what that process prints afterwards still reaches the console kept under the name.
// (On Windows every process the server starts stays in its job: none can leave.)
TEST_F(ServerEnd, OfflineAtOnceWhileItsOutputIsStillHeld) {
  const auto folder = make_server("srv", json{{"name", "srv"}, {"game", "palworld"}, {"status", "offline"}},
                                  std::string("if [ -e second ]; then echo second run; read x; exit 0; fi\n"
                                              "setsid sh ./holder.sh &\n"
                                              "while [ ! -s holder.pid ]; do sleep 0.01; done\n"
                                              "echo crashed\n"
                                              "exit 3\n"));
  write_bytes(folder / "holder.sh",
              "echo $$ > holder.pid\n"
              "w() { i=0; while [ ! -e \"$1\" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i+1)); done; }\n"
              "w speak\n"
              "echo late line\n"
              "w release\n");
  const Finally release{[&] {
    write_bytes(folder / "speak", "");
    write_bytes(folder / "release", "");
  }};
  ASSERT_TRUE(start("srv").ok());
  const std::int64_t holder = pid_in(folder / "holder.pid");
  ASSERT_GT(holder, 0);

  // The holder waits for "speak": the output stays held until then.
  ASSERT_TRUE(ended_and_offline("srv"));
  EXPECT_TRUE(process_alive(holder));
  write_bytes(folder / "speak", "");
  EXPECT_EQ(logs_until("srv", 2), (std::vector<std::string>{"crashed", "late line"}));

  // Still held (the holder waits for "release"), and the name takes a new start.
  EXPECT_TRUE(process_alive(holder));
  write_bytes(folder / "second", "");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 1), std::vector<std::string>{"second run"});
}
#endif

}  // namespace
}  // namespace zelvin::testkit
