// Running programs to completion, and what every start guarantees: errors for programs
// that cannot start, PATH lookup, working folder, no inherited pipes, default SIGPIPE.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/platform/test_util.h"

namespace zelvin::platform {
namespace {

using test::ScopedEnv;
using test::sh;
using test::TempDir;

TEST(RunToCompletion, ReportsExitCodesAndSignalEnds) {
  const struct {
    const char* script;
    int code;
  } cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", -1}, {"kill -TERM $$", -1},
  };
  for (const auto& c : cases) {
    auto run = run_to_completion(sh(c.script));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->status.code, c.code) << c.script;
    EXPECT_EQ(run->status.success(), c.code == 0) << c.script;
  }
}

TEST(RunToCompletion, DrainsLargeStdoutAndStderrAtOnce) {
  // stderr, then stdout, then stderr again, megabytes each: a reader that finishes one
  // pipe before turning to the other stalls the child for good.
  auto run = run_to_completion(sh(
      "head -c 4194304 /dev/zero | tr '\\0' e >&2;"
      "head -c 4194304 /dev/zero | tr '\\0' o;"
      "head -c 1048576 /dev/zero | tr '\\0' e >&2"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->status.code, 0);
  EXPECT_EQ(run->stdout_text, std::string(4194304, 'o'));
  EXPECT_EQ(run->stderr_text, std::string(5242880, 'e'));
}

TEST(RunToCompletion, FeedsInput) {
  std::string big;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) big.push_back(static_cast<char>(i * 7 % 256));
  ProcessRequest cat;
  cat.program = "cat";
  cat.stdin_mode = Stream::Pipe;

  // cat echoes while it reads: the input must be written while the output is drained.
  auto echoed = run_to_completion(cat, big);
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(echoed->stdout_text.size(), big.size());
  EXPECT_TRUE(echoed->stdout_text == big);

  auto empty = run_to_completion(cat, "");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->stdout_text, "");

  cat.stdin_mode = Stream::Null;  // the input is not given to a null stdin
  auto null_in = run_to_completion(cat, "ignored");
  ASSERT_TRUE(null_in.ok()) << null_in.error();
  EXPECT_EQ(null_in->stdout_text, "");

  // A child that never reads its input still ends the run.
  auto never_reads = sh("exit 4");
  never_reads.stdin_mode = Stream::Pipe;
  auto unread = run_to_completion(never_reads, big);
  ASSERT_TRUE(unread.ok()) << unread.error();
  EXPECT_EQ(unread->status.code, 4);
}

TEST(RunToCompletion, CollectsOnlyPipedOutputs) {
  auto request = sh("echo out; echo err >&2");
  request.stdout_mode = Stream::Null;
  auto run = run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "");
  EXPECT_EQ(run->stderr_text, "err\n");
}

pid_t first_line_pid(const std::string& text) {
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text.substr(0, text.find('\n'))));
}

TEST(RunToCompletion, TimeLimitEndsTheWholeTree) {
  const struct {
    const char* script;
    int code;  // what the ended child reports
  } cases[] = {
      {"sleep 300 & echo $!; wait", -1},
      // The child has ended; its background job still holds the output open.
      {"sleep 300 & echo $!", 0},
      // Every output closed, the child still running.
      {"sleep 300 >/dev/null 2>&1 & echo $!; exec >&- 2>&-; wait", -1},
  };
  // Room for the shell to start its job, print and (in the second case) end, ten times
  // what that takes on a loaded machine; then the tree only waits. The cases run at once.
  constexpr auto LIMIT = std::chrono::seconds(10);
  struct Ran {
    Result<RunOutput> run = fail("not run");
    std::chrono::steady_clock::duration took{};
  };
  std::vector<Ran> ran(std::size(cases));
  {
    std::vector<std::jthread> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      runs.emplace_back([&, i] {
        auto request = sh(cases[i].script);
        request.time_limit = LIMIT;
        const auto start = std::chrono::steady_clock::now();
        ran[i].run = run_to_completion(request);
        ran[i].took = std::chrono::steady_clock::now() - start;
      });
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& run = ran[i].run;
    ASSERT_TRUE(run.ok()) << run.error();
    // Not left to the job's own end five minutes on.
    EXPECT_LT(ran[i].took, LIMIT + std::chrono::seconds(60)) << c.script;
    EXPECT_TRUE(run->timed_out) << c.script;
    EXPECT_EQ(run->status.code, c.code) << c.script;
    const pid_t grandchild = first_line_pid(run->stdout_text);  // output before the end is kept
    ASSERT_GT(grandchild, 0) << c.script;
    EXPECT_TRUE(test::eventually([&] { return test::process_dead(grandchild); })) << c.script;
  }
}

TEST(RunToCompletion, ProgramWithinItsTimeLimitIsUnaffected) {
  auto request = sh("echo out; echo err >&2; exit 3");
  // A run kept until its limit would show: the bound is ten times a loaded machine's run,
  // and far below the limit.
  request.time_limit = std::chrono::minutes(10);
  const auto start = std::chrono::steady_clock::now();
  auto run = run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->status.code, 3);
  EXPECT_EQ(run->stdout_text, "out\n");
  EXPECT_EQ(run->stderr_text, "err\n");
}

TEST(ExtraEnv, ReachesTheChildOnlyAndLeavesThisProcessAlone) {
  ScopedEnv keep("ZELVIN_T_KEEP", "parent");
  ScopedEnv replaced("ZELVIN_T_A", "old");
  ScopedEnv absent("ZELVIN_T_B", std::nullopt);
  auto request = sh("env | grep '^ZELVIN_T_' | sort");
  request.extra_env = {{"ZELVIN_T_A", "first"}, {"ZELVIN_T_B", "1"}, {"ZELVIN_T_A", "new"}};
  auto run = run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "ZELVIN_T_A=new\nZELVIN_T_B=1\nZELVIN_T_KEEP=parent\n");
  EXPECT_STREQ(::getenv("ZELVIN_T_A"), "old");
  EXPECT_EQ(::getenv("ZELVIN_T_B"), nullptr);

  for (const char* name : {"", "A=B"}) {
    request.extra_env = {{name, "x"}};
    EXPECT_FALSE(run_to_completion(request).ok()) << name;
    EXPECT_FALSE(start_process(request).ok()) << name;
  }
}

TEST(StartErrors, ProgramThatCannotStartIsAnErrorWithTheReason) {
  TempDir dir;
  test::write_file(dir.path / "plain.txt", "#!/bin/sh\necho no\n");
  test::write_file(dir.path / "file", "");
  const struct {
    std::string program;
    std::string working_dir;
    std::string mentions;
  } cases[] = {
      {"zelvin-no-such-program", "", "zelvin-no-such-program"},
      {"/nonexistent/zelvin", "", "/nonexistent/zelvin"},
      {(dir.path / "plain.txt").string(), "", "plain.txt"},  // not executable
      {dir.path.string(), "", dir.path.string()},            // a folder
      {"sh", (dir.path / "missing").string(), "missing"},
      {"sh", (dir.path / "file").string(), "file"},
  };
  for (const auto& c : cases) {
    ProcessRequest request;
    request.program = c.program;
    request.args = {"-c", "exit 0"};
    request.working_dir = c.working_dir;
    auto run = run_to_completion(request);
    ASSERT_FALSE(run.ok()) << c.program << " in " << c.working_dir;
    EXPECT_NE(run.error().find(c.mentions), std::string::npos) << run.error();
    EXPECT_GT(run.error().size(), c.mentions.size() + 2) << "no reason given: " << run.error();
    auto started = start_process(request);
    ASSERT_FALSE(started.ok()) << c.program;
    EXPECT_EQ(started.error(), run.error());
  }
}

// Moves into a folder for the scope.
struct ScopedCwd {
  std::filesystem::path old = std::filesystem::current_path();
  explicit ScopedCwd(const std::filesystem::path& to) { std::filesystem::current_path(to); }
  ~ScopedCwd() { std::filesystem::current_path(old); }
};

TEST(ProgramLookup, UsesPathOnlyNeverTheCurrentFolder) {
  TempDir here, bin, denied, elsewhere;
  test::write_file(here.path / "zelvin-probe", "#!/bin/sh\necho here\n", true);
  std::filesystem::create_directory(here.path / "sub");
  test::write_file(here.path / "sub" / "zelvin-probe", "#!/bin/sh\necho sub\n", true);
  test::write_file(denied.path / "zelvin-probe", "#!/bin/sh\necho denied\n", false);
  test::write_file(bin.path / "zelvin-probe", "#!/bin/sh\necho bin\n", true);
  ScopedCwd cwd(here.path);
  ProcessRequest probe;
  probe.program = "zelvin-probe";

  {
    // Empty, "." and relative entries all mean the current folder: none counts.
    ScopedEnv path("PATH", std::string(":.:sub:") + denied.path.string() + ":/usr/bin:/bin");
    EXPECT_FALSE(find_on_path("zelvin-probe").has_value());
    auto run = run_to_completion(probe);
    ASSERT_FALSE(run.ok());
    EXPECT_NE(run.error().find("zelvin-probe"), std::string::npos);
  }
  {
    // A non-executable match is passed over for a later one.
    ScopedEnv path("PATH", denied.path.string() + ":" + bin.path.string() + ":/usr/bin:/bin");
    EXPECT_EQ(find_on_path("zelvin-probe"), bin.path / "zelvin-probe");
    auto run = run_to_completion(probe);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->stdout_text, "bin\n");
  }
  // A name with a folder in it is used as it is, from the caller's folder even when the
  // child gets another working folder.
  probe.program = "./zelvin-probe";
  probe.working_dir = elsewhere.path;
  auto run = run_to_completion(probe);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "here\n");
  EXPECT_FALSE(find_on_path("./zelvin-probe").has_value());
}

TEST(StartProcess, HonoursTheWorkingFolderAndIgnoresTheWindowChoice) {
  TempDir dir;
  auto request = sh("pwd -P");
  request.working_dir = dir.path;
  request.window = Window::new_console;
  auto run = run_to_completion(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, std::filesystem::canonical(dir.path).string() + "\n");
}

std::string fd_link(pid_t pid, int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

TEST(StartProcess, PipesDoNotLeakIntoOtherChildren) {
  ProcessRequest first;
  first.program = "cat";
  first.stdin_mode = first.stdout_mode = first.stderr_mode = Stream::Pipe;
  auto a = start_process(first);
  ASSERT_TRUE(a.ok()) << a.error();
  std::set<std::string> pipes_of_a;
  for (int fd = 0; fd < 3; ++fd) pipes_of_a.insert(fd_link(static_cast<pid_t>(a->pid()), fd));
  for (const auto& link : pipes_of_a) ASSERT_EQ(link.rfind("pipe:", 0), 0u) << link;

  auto b = run_to_completion(sh("for f in /proc/$$/fd/*; do readlink \"$f\"; done"));
  ASSERT_TRUE(b.ok()) << b.error();
  std::istringstream lines(b->stdout_text);
  int seen = 0;
  for (std::string line; std::getline(lines, line); ++seen) {
    EXPECT_EQ(pipes_of_a.count(line), 0u) << "second child holds " << line;
  }
  EXPECT_GE(seen, 3);

  a->take_stdin()->close();
  EXPECT_EQ(a->wait().code, 0);
}

TEST(StartProcess, ChildRunsInItsOwnGroupWithDefaultSigpipe) {
  // Starting a child makes this process ignore SIGPIPE; its children must not inherit that.
  ProcessRequest grep;
  grep.program = "grep";
  grep.args = {"^SigIgn:", "/proc/self/status"};
  auto run = run_to_completion(grep);
  ASSERT_TRUE(run.ok()) << run.error();
  struct sigaction current {};
  ::sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  auto mask = std::stoull(run->stdout_text.substr(run->stdout_text.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << run->stdout_text;

  ProcessRequest sleeper;
  sleeper.program = "sleep";
  sleeper.args = {"300"};
  auto child = start_process(sleeper);
  ASSERT_TRUE(child.ok()) << child.error();
  const auto pid = static_cast<pid_t>(child->pid());
  EXPECT_EQ(::getpgid(pid), pid);
  child->end_tree();
  EXPECT_EQ(child->wait().code, -1);
}

}  // namespace
}  // namespace zelvin::platform
