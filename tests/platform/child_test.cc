// A started child: its id, waiting from several threads, and ending its whole tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/child_group.h"
#include "platform/process.h"
#include "tests/platform/test_util.h"

namespace zelvin::platform {
namespace {

using test::sh;

Child start(ProcessRequest request) {
  auto child = start_process(request);
  if (!child.ok()) throw std::runtime_error(child.error());
  return std::move(child.value());
}

ProcessRequest quiet(std::string program, std::vector<std::string> args) {
  ProcessRequest request;
  request.program = std::move(program);
  request.args = std::move(args);
  request.stdout_mode = request.stderr_mode = Stream::Null;
  return request;
}

pid_t read_pid(PipeReader& out) {
  std::string line;
  if (out.read_line(line) != PipeReader::ReadStatus::Data) return -1;
  return static_cast<pid_t>(std::stol(line));
}

TEST(Child, IdAndPipesBelongToTheChild) {
  auto request = sh("echo $$; read line; echo \"got $line\"");
  request.stdin_mode = Stream::Pipe;
  Child child = start(request);
  auto in = child.take_stdin();
  auto out = child.take_stdout();
  ASSERT_TRUE(in && out);
  EXPECT_FALSE(child.take_stdin() || child.take_stdout());  // each end can be taken once
  EXPECT_TRUE(child.take_stderr().has_value());
  EXPECT_EQ(read_pid(*out), static_cast<pid_t>(child.pid()));
  ASSERT_TRUE(in->write_all("hello\n").ok());
  std::string line;
  ASSERT_EQ(out->read_line(line), PipeReader::ReadStatus::Data);
  EXPECT_EQ(line, "got hello\n");
  EXPECT_EQ(child.wait().code, 0);
}

TEST(Child, TryWaitAndHasEndedFollowTheChild) {
  auto request = quiet("cat", {});
  request.stdin_mode = Stream::Pipe;
  Child child = start(request);
  EXPECT_FALSE(child.try_wait().has_value());
  EXPECT_FALSE(child.has_ended());
  child.take_stdin()->close();
  ASSERT_TRUE(test::eventually([&] { return child.has_ended(); }));
  EXPECT_EQ(child.try_wait()->code, 0);
  EXPECT_EQ(child.wait().code, 0);  // as often as asked
  EXPECT_EQ(child.wait().code, 0);
}

TEST(Child, EndTreeEndsGrandchildren) {
  Child child = start(sh("sleep 300 & echo $!; wait"));
  auto out = child.take_stdout();
  const pid_t grandchild = read_pid(*out);
  ASSERT_GT(grandchild, 0);
  EXPECT_FALSE(test::process_dead(grandchild));
  child.end_tree();
  EXPECT_EQ(child.wait().code, -1);
  EXPECT_TRUE(test::eventually([&] { return test::process_dead(grandchild); })) << grandchild;
}

TEST(Child, EndTreeReachesTheGroupAfterTheChildEnded) {
  // The child ends at once and leaves its background job behind in its group.
  Child child = start(sh("sleep 300 & echo $!"));
  auto out = child.take_stdout();
  const pid_t grandchild = read_pid(*out);
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(child.wait().code, 0);
  EXPECT_FALSE(test::process_dead(grandchild));
  child.end_tree();
  EXPECT_TRUE(test::eventually([&] { return test::process_dead(grandchild); })) << grandchild;
  child.end_tree();  // nothing left: does nothing
}

TEST(Child, EndTreeEndsDescendantsThatLeftTheGroup) {
  // The child's child starts a session of its own, and starts one more process there.
  Child child = start(sh("setsid sh -c 'echo $$; sleep 300 & echo $!; wait' & wait"));
  auto out = child.take_stdout();
  const pid_t session_leader = read_pid(*out);
  const pid_t its_child = read_pid(*out);
  ASSERT_GT(session_leader, 0);
  ASSERT_GT(its_child, 0);
  ASSERT_NE(::getpgid(its_child), static_cast<pid_t>(child.pid())) << "outside the child's group";
  child.end_tree();
  EXPECT_EQ(child.wait().code, -1);
  EXPECT_TRUE(test::eventually([&] { return test::process_dead(session_leader) && test::process_dead(its_child); }));
}

TEST(Child, EndTreeWhileOtherThreadsWait) {
  for (int round = 0; round < 10; ++round) {
    Child child = start(quiet("sleep", {"300"}));
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&] {
        if (child.wait().code == -1) ++ended;
      });
    }
    threads.emplace_back([&] {
      ASSERT_TRUE(test::eventually([&] { return child.has_ended(); }));
      ++ended;
    });
    if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    child.end_tree();
    threads.emplace_back([&] { child.end_tree(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(child.try_wait()->code, -1);
  }
}

TEST(Child, ReleasedHandleLeavesTheChildRunningAndReapsIt) {
  auto request = sh("echo $$; read line");
  request.stdin_mode = Stream::Pipe;
  pid_t pid;
  std::optional<PipeWriter> in;
  {
    Child child = start(request);
    in = child.take_stdin();
    auto out = child.take_stdout();
    pid = read_pid(*out);
    ASSERT_GT(pid, 0);
  }
  EXPECT_FALSE(test::process_dead(pid));
  in->close();
  // Gone altogether, no zombie left: only this process could have reaped it.
  EXPECT_TRUE(test::eventually([&] { return test::process_reaped(pid); })) << pid;
}

TEST(Child, MovedHandleKeepsTheChild) {
  Child first = start(quiet("sh", {"-c", "exit 7"}));
  const auto pid = first.pid();
  Child second = std::move(first);
  EXPECT_EQ(second.pid(), pid);
  EXPECT_EQ(second.wait().code, 7);
  second.end_tree();  // the ended child's id is still reserved: harmless
}

TEST(ChildGroup, EndAllEndsItsMembersWhoeverWaitsAndRefusesLaterStarts) {
  test::TempDir dir;
  ChildGroup group;
  // One member blocked in its run to completion on another thread, one started; each has
  // a process of its own in the background.
  const auto pid_file = dir.path / "run.pid";
  ProcessRequest running = sh("sleep 300 & echo $! > '" + pid_file.string() + ".new' && mv '" + pid_file.string() +
                              ".new' '" + pid_file.string() + "'; wait");
  running.group = &group;
  auto run = std::async(std::launch::async, [&] { return run_to_completion(running); });
  ProcessRequest started_request = sh("sleep 300 & echo $!; wait");
  started_request.group = &group;
  Child started = start(started_request);
  auto out = started.take_stdout();
  const pid_t started_grandchild = read_pid(*out);
  Child outsider = start(quiet("sleep", {"300"}));
  ASSERT_TRUE(test::eventually([&] { return test::read_file(pid_file).ends_with("\n"); }));
  const pid_t run_grandchild = static_cast<pid_t>(std::stol(test::read_file(pid_file)));

  group.end_all();
  auto ran = run.get();
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->status.code, -1);
  EXPECT_FALSE(ran->timed_out);
  EXPECT_EQ(started.wait().code, -1);
  for (pid_t grandchild : {run_grandchild, started_grandchild}) {
    EXPECT_TRUE(test::eventually([&] { return test::process_dead(grandchild); })) << grandchild;
  }
  EXPECT_FALSE(outsider.has_ended());
  outsider.end_tree();
  (void)outsider.wait();

  ProcessRequest late = quiet("sh", {"-c", "exit 0"});
  late.group = &group;
  auto refused_start = start_process(late);
  ASSERT_FALSE(refused_start.ok());
  EXPECT_NE(refused_start.error().find(GROUP_ENDED_TEXT), std::string::npos) << refused_start.error();
  auto refused_run = run_to_completion(late);
  ASSERT_FALSE(refused_run.ok());
  EXPECT_NE(refused_run.error().find(GROUP_ENDED_TEXT), std::string::npos) << refused_run.error();
}

}  // namespace
}  // namespace zelvin::platform
