// The Windows process layer, tested with cmd and a probe program of our own
// (tests/platform/probe_win32.cc) built beside this test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
#include "tests/support/process_probe.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ctest runs the tests in the folder where the probe is built.
const std::filesystem::path& probe() {
  static const std::filesystem::path path = std::filesystem::absolute("zelvin_win32_probe.exe");
  return path;
}

ProcessRequest probe_request(std::vector<std::string> args) {
  ProcessRequest request;
  request.program = probe().string();
  request.args = std::move(args);
  return request;
}

std::string read_all(PipeReader& reader) {
  std::string all, chunk;
  while (reader.read_some(chunk) == PipeReader::ReadStatus::Data) all += chunk;
  return all;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Win32Run, ReportsExitCodes) {
  for (int code : {0, 3, 255}) {
    auto run = run_to_completion(probe_request({"exit", std::to_string(code)}));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->status.code, code);
    EXPECT_FALSE(run->timed_out);
  }
}

TEST(Win32Run, ArgumentsArriveAsTheyWereGiven) {
  const std::vector<std::string> args = {
      "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slash \"quoted\"",
      "a\\\\\"b", "tab\there", "ends with space ", "\\\\server\\share\\", "&|<>^%!"};
  std::vector<std::string> request_args = {"args"};
  request_args.insert(request_args.end(), args.begin(), args.end());
  auto run = run_to_completion(probe_request(request_args));
  ASSERT_TRUE(run) << run.error();
  std::string expected;
  for (const auto& arg : args) expected += "[" + arg + "]\n";
  EXPECT_EQ(run->stdout_text, expected);
}

TEST(Win32Run, DrainsLargeOutputsAndFeedsLargeInput) {
  auto flood = run_to_completion(probe_request({"flood", "1048576"}));
  ASSERT_TRUE(flood) << flood.error();
  EXPECT_EQ(flood->stdout_text.size(), 1048576u);
  EXPECT_EQ(flood->stderr_text.size(), 1048576u);

  ProcessRequest echo = probe_request({"echo-stdin"});
  echo.stdin_mode = Stream::Pipe;
  std::string input;
  for (int i = 0; input.size() < 300000; ++i) input += "ligne " + std::to_string(i) + "\n";
  auto run = run_to_completion(echo, input);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, input);
}

TEST(Win32Run, NullStreamsGiveNothingAndInheritedOnesAreNotCollected) {
  ProcessRequest request = probe_request({"flood", "1000"});
  request.stdout_mode = Stream::Null;
  request.stderr_mode = Stream::Pipe;
  auto run = run_to_completion(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "");
  EXPECT_EQ(run->stderr_text.size(), 1000u);
  EXPECT_EQ(run->status.code, 0);
}

TEST(Win32Run, ExtraEnvReachesTheChildOnlyAndReplacesWithoutCase) {
  testkit::ScopedEnv existing("ZELVIN_TEST_EXISTING", "ancienne");
  ProcessRequest request = probe_request({"env", "ZELVIN_TEST_EXISTING"});
  request.extra_env = {{"zelvin_test_existing", "nouvelle"}};
  auto run = run_to_completion(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "nouvelle\n");
  EXPECT_EQ(env_var("ZELVIN_TEST_EXISTING"), "ancienne");

  request.extra_env = {{"BAD=NAME", "x"}};
  EXPECT_FALSE(run_to_completion(request));
}

TEST(Win32Run, TimeLimitEndsTheWholeTree) {
  // Room for the probe to start its own child and print, ten times what that takes on a
  // loaded machine under wine, where a program start takes a few seconds; then the tree
  // only waits.
  ProcessRequest request = probe_request({"grandchild", "200000"});
  request.time_limit = 60s;
  const auto start = Clock::now();
  auto run = run_to_completion(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->stdout_text, "started\n");
  EXPECT_EQ(run->status.code, -1);
  // Not left to the tree's own end, 200 s on.
  EXPECT_LT(Clock::now() - start, 3min);

  // A run that ends by itself is not held to a limit it never comes near.
  request.args = {"exit", "4"};
  request.time_limit = 10min;
  auto quick = run_to_completion(request);
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_FALSE(quick->timed_out);
  EXPECT_EQ(quick->status.code, 4);
}

TEST(Win32Cmd, RunsABatchFileInAFolderWithCmdCharactersInItsName) {
  testkit::TempDir dir;
  const auto folder = dir.path() / "win test & dir";
  std::filesystem::create_directories(folder);
  write_text(folder / "start.bat", "@echo off\r\necho bonjour %1\r\nexit /b 7\r\n");

  ProcessRequest through_cmd;
  through_cmd.program = "cmd";
  through_cmd.args = {"/d", "/c", "call", "start.bat", "monde"};
  through_cmd.working_dir = folder;
  auto run = run_to_completion(through_cmd);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "bonjour monde\r\n");
  // (The exit code of a batch file run with "call" is not checked: wine's cmd loses it.)

  ProcessRequest direct;
  direct.program = (folder / "start.bat").string();
  direct.args = {"a&b"};
  auto run_direct = run_to_completion(direct);
  ASSERT_TRUE(run_direct) << run_direct.error();
  EXPECT_EQ(run_direct->stdout_text, "bonjour \"a&b\"\r\n");
  EXPECT_EQ(run_direct->status.code, 7);
}

TEST(Win32Cmd, RefusesWhatCmdWouldReadAgain) {
  for (const std::string arg : {"100%", "a\"b", "!x!", "line\nbreak"}) {
    ProcessRequest request;
    request.program = "cmd";
    request.args = {"/d", "/c", "echo", arg};
    EXPECT_FALSE(run_to_completion(request)) << arg;
  }
}

TEST(Win32Lookup, UsesPathAndPathextNeverTheCurrentFolder) {
  testkit::TempDir bin, here;
  std::filesystem::copy_file(probe(), bin.path() / "zelvin-probe.exe");
  std::filesystem::copy_file(probe(), here.path() / "zelvin-here.exe");
  testkit::ScopedEnv path("PATH", bin.path().string() + ";relative\\bin");
  testkit::ScopedEnv pathext("PATHEXT", ".COM;.EXE;.BAT");

  auto found = find_on_path("zelvin-probe");
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::filesystem::equivalent(*found, bin.path() / "zelvin-probe.exe"));
  EXPECT_TRUE(find_on_path("zelvin-probe.exe"));

  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  EXPECT_FALSE(find_on_path("zelvin-here"));
  ProcessRequest request;
  request.program = "zelvin-here";
  auto run = run_to_completion(request);
  std::filesystem::current_path(previous);
  EXPECT_FALSE(run);

  request.program = "zelvin-probe";
  request.args = {"exit", "5"};
  auto from_path = run_to_completion(request);
  ASSERT_TRUE(from_path) << from_path.error();
  EXPECT_EQ(from_path->status.code, 5);
}

TEST(Win32Start, ErrorsCarryTheReason) {
  auto missing = run_to_completion(probe_request({}));
  ASSERT_TRUE(missing);  // the probe itself starts; its unknown mode is its own failure
  EXPECT_EQ(missing->status.code, 100);

  ProcessRequest nowhere;
  nowhere.program = "zelvin-no-such-program";
  auto not_found = start_process(nowhere);
  ASSERT_FALSE(not_found);
  EXPECT_NE(not_found.error().find("zelvin-no-such-program: "), std::string::npos);

  ProcessRequest bad_dir = probe_request({"exit", "0"});
  bad_dir.working_dir = std::filesystem::absolute("no such folder");
  EXPECT_FALSE(start_process(bad_dir));
}

TEST(Win32Start, HonoursTheWorkingFolderAndBothWindowChoices) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.path() / "ici");
  for (Window window : {Window::hidden, Window::new_console}) {
    ProcessRequest request = probe_request({"cwd"});
    request.working_dir = dir.path() / "ici";
    request.window = window;
    auto run = run_to_completion(request);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->stdout_text, "ici\n");
  }
}

TEST(Win32Child, EndTreeEndsGrandchildrenAndWaitSaysSo) {
  auto child = start_process(probe_request({"grandchild", "200000"}));
  ASSERT_TRUE(child) << child.error();
  auto out = child->take_stdout();
  ASSERT_TRUE(out);
  EXPECT_FALSE(child->take_stdout());
  std::string line;
  ASSERT_EQ(out->read_line(line), PipeReader::ReadStatus::Data);
  EXPECT_EQ(line, "started\n");
  EXPECT_FALSE(child->has_ended());
  EXPECT_NE(child->pid(), 0u);

  child->end_tree();
  EXPECT_EQ(child->wait().code, -1);
  // The grandchild holds the same output: it ends only once the grandchild is gone too.
  const auto start = Clock::now();
  EXPECT_EQ(read_all(*out), "");
  EXPECT_LT(Clock::now() - start, 1min);
  child->end_tree();  // nothing left to end
  EXPECT_EQ(child->try_wait()->code, -1);
}

TEST(Win32Child, ATreeThatEndsWithItsStarterEndsWhenTheStarterIsKilled) {
  auto starter = start_process(probe_request({"bound-grandchild", "200000"}));
  ASSERT_TRUE(starter) << starter.error();
  auto out = starter->take_stdout();
  std::string line;
  ASSERT_EQ(out->read_line(line), PipeReader::ReadStatus::Data);
  const std::int64_t child = std::atoll(line.c_str());
  ASSERT_GT(child, 0) << line;
  ASSERT_EQ(out->read_line(line), PipeReader::ReadStatus::Data);
  EXPECT_EQ(line, "started\n");

  testkit::kill_process(starter->pid());
  // Child and grandchild hold the starter's output: it ends once both are gone.
  const auto start = Clock::now();
  EXPECT_EQ(read_all(*out), "");
  EXPECT_LT(Clock::now() - start, 1min);
  EXPECT_FALSE(testkit::process_alive(child));
}

TEST(Win32Child, PipesDoNotLeakIntoOtherChildren) {
  auto first = start_process(probe_request({"sleep", "300"}));
  ASSERT_TRUE(first) << first.error();
  auto second = start_process(probe_request({"sleep", "200000"}));
  ASSERT_TRUE(second) << second.error();
  auto out = first->take_stdout();
  ASSERT_TRUE(out);
  // Ends with the first child, not with the second 200 s on.
  const auto start = Clock::now();
  EXPECT_EQ(read_all(*out), "");
  EXPECT_LT(Clock::now() - start, 1min);
  EXPECT_EQ(first->wait().code, 0);
  second->end_tree();
  second->wait();
}

TEST(Win32Pipe, WriterKeepsItsTimeLimitAndFailsOnceTheReaderIsGone) {
  ProcessRequest request = probe_request({"sleep", "30000"});
  request.stdin_mode = Stream::Pipe;
  auto idle = start_process(request);
  ASSERT_TRUE(idle) << idle.error();
  auto in = idle->take_stdin();
  ASSERT_TRUE(in);
  const auto start = Clock::now();
  auto written = in->write_all(std::string(4 * 1024 * 1024, 'x'), 300ms);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("300 ms"), std::string::npos) << written.error();
  EXPECT_LT(Clock::now() - start, 10s);
  idle->end_tree();
  idle->wait();

  request.args = {"exit", "0"};
  auto gone = start_process(request);
  ASSERT_TRUE(gone) << gone.error();
  auto gone_in = gone->take_stdin();
  ASSERT_TRUE(gone_in);
  gone->wait();
  // Windows refuses the write at once; wine keeps up to a pipe's buffer, then the limit ends it.
  EXPECT_FALSE(gone_in->write_all(std::string(1024 * 1024, 'x'), 500ms));
}

TEST(Win32Pipe, ReadLineSplitsAfterLineFeeds) {
  ProcessRequest request = probe_request({"echo-stdin"});
  request.stdin_mode = Stream::Pipe;
  auto child = start_process(request);
  ASSERT_TRUE(child) << child.error();
  auto in = child->take_stdin();
  auto out = child->take_stdout();
  ASSERT_TRUE(in && out);
  ASSERT_TRUE(in->write_all("un\r\ndeux\ntrois"));
  in->close();
  std::string line;
  std::vector<std::string> lines;
  while (out->read_line(line, 3) == PipeReader::ReadStatus::Data) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"un\r", "\n", "deu", "x\n", "tro", "is"}));
  EXPECT_EQ(child->wait().code, 0);
}

TEST(Win32System, EnvVarReadsUnicodeAndTellsEmptyFromUnset) {
  testkit::ScopedEnv set("ZELVIN_TEST_SET", "valeur é");
  testkit::ScopedEnv empty("ZELVIN_TEST_EMPTY", "");
  testkit::ScopedEnv unset("ZELVIN_TEST_UNSET", std::nullopt);
  EXPECT_EQ(env_var("ZELVIN_TEST_SET"), "valeur é");
  EXPECT_EQ(env_var("ZELVIN_TEST_EMPTY"), "");
  EXPECT_EQ(env_var("ZELVIN_TEST_UNSET"), std::nullopt);

  testkit::ScopedEnv profile("USERPROFILE", "C:\\Users\\hélène");
  EXPECT_EQ(home_dir(), std::filesystem::path(L"C:\\Users\\h\u00e9l\u00e8ne"));
}

}  // namespace
}  // namespace zelvin::platform
