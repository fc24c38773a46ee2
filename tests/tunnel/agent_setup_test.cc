// setup_playit against a stand-in agent named playit.exe and stand-ins of taskkill, cmd and
// the browser opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "core/environment.h"
#include "core/server_paths.h"
#include "platform/process.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/agent_setup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zelvin::tunneltest {
namespace {

using namespace std::chrono_literals;
using tunnel::setup_playit;

#ifdef _WIN32
// Whether process `pid` runs the program file `program`.
bool runs_program(const std::string& pid, const fs::path& program) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (!process) return false;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  const bool named = ::QueryFullProcessImageNameW(process, 0, image.data(), &size) != 0;
  ::CloseHandle(process);
  std::error_code error;
  return named && fs::equivalent(fs::path(image.substr(0, size)), program, error);
}
#else
// What /proc holds of process `pid` in `name` (read with the C library, as the process may
// go mid-read).
std::string proc_text(const std::string& pid, const char* name) {
  std::FILE* file = std::fopen(("/proc/" + pid + "/" + name).c_str(), "r");
  if (!file) return {};
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// The arguments of process `pid`; empty also while it is still becoming its program.
std::vector<std::string> command_line(const std::string& pid) {
  const std::string args = proc_text(pid, "cmdline");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < args.size();) {
    const std::size_t end = std::min(args.find('\0', at), args.size());
    out.push_back(args.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Whether process `pid` runs `program`: its command line names it (a stand-in as started, a
// script after its shell).
bool runs_program(const std::string& pid, const fs::path& program) {
  const std::vector<std::string> args = command_line(pid);
  return std::find(args.begin(), args.end(), program.string()) != args.end();
}

// Whether a child of this process may still run `program`: one that runs it, or one whose
// start is not through yet (the system lets the starter go on before the child's command
// line is in place).
bool child_may_run(const fs::path& program) {
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = proc_text(pid, "stat");
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 1));
    std::string state, parent;
    fields >> state >> parent;
    if (parent != self || state == "Z" || state == "X") continue;
    const std::vector<std::string> args = command_line(pid);
    if (args.empty() || runs_program(pid, program)) return true;
  }
  return false;
}
#endif

// Each agent run writes its process id into agent-<pid>.pid, appends "start" to
// sequence.log and then writes started.flag. taskkill waits for the flag of an agent that
// runs (one may be ended before it wrote anything), then appends "kill", ends every agent
// and takes the flag away.
class AgentSetup : public TunnelFixture {
 protected:
  AgentSetup() {
    fs::create_directories(playit_dir());
    const std::string agent = core::path_text(playit_dir() / "playit.exe");
    const std::string flag = core::path_text(started_flag());
    programs_.add("taskkill", "append " + core::path_text(log("taskkill")) + " {args}\nonrunning " + agent +
                                  "\nwait " + flag + "\non\nappend " + core::path_text(sequence()) + " kill\nend " +
                                  agent + "\nmove " + flag + " " + flag + ".ended\nexit 128");
#ifndef _WIN32
    programs_.write_program("xdg-open", "printf '%s\\n' \"$#:$1\" >> '" + log("opened").string() + "'");
#endif
    programs_.add("cmd", "log " + core::path_text(log("cmd")));
  }

  ~AgentSetup() override {
    // Agents left running on purpose are ended here: by their own ids, or on Windows by
    // the stand-in taskkill, which ends this test's agents only.
#ifndef _WIN32
    for (const std::string& pid : alive_agents()) (void)platform::run_to_completion(kill_request(pid));
#else
    platform::ProcessRequest request;
    request.program = "taskkill";
    (void)platform::run_to_completion(request);
#endif
  }

#ifndef _WIN32
  static platform::ProcessRequest kill_request(const std::string& pid) {
    platform::ProcessRequest request;
    request.program = "kill";
    request.args = {pid};
    return request;
  }
#endif

  // How long setup_playit waits for the agent's claim link.
  static void set_claim_wait(std::chrono::milliseconds wait) {
    core::Environment env = core::environment();
    env.waits.playit_claim_wait = wait;
    core::set_environment(env);
  }

  fs::path sequence() const { return root_.outside() / "sequence.log"; }
  fs::path started_flag() const { return playit_dir() / "started.flag"; }

  // The agent as a stand-in running `script` (tests/support/stand_in.h).
  void agent_does(const std::string& script) {
    testkit::write_stand_in(playit_dir() / "playit.exe", "write agent-{pid}.pid {pid}\nappend " +
                                                              core::path_text(sequence()) + " start\nwrite " +
                                                              core::path_text(started_flag()) + "\n" + script);
  }

#ifndef _WIN32
  // The agent as a shell script running `sh_body`.
  void agent_runs_sh(const std::string& sh_body) {
    const fs::path agent = playit_dir() / "playit.exe";
    write_file(agent, "#!/bin/sh\necho $$ > agent-$$.pid\necho start >> '" + sequence().string() + "'\n" + sh_body + "\n");
    fs::permissions(agent, fs::perms::owner_all);
  }
#endif

  // What the browser opener was given. The opener is started before setup_playit
  // returns: once none runs, everything it was to write is there.
  std::string opened() {
#ifndef _WIN32
    EXPECT_TRUE(eventually([&] { return !child_may_run(programs_.bin() / "xdg-open"); }));
#endif
    return fs::exists(log("opened")) ? read_file(log("opened")) : "(none)";
  }

  std::vector<std::string> alive_agents() const {
    std::vector<std::string> pids;
    std::error_code error;
    for (fs::directory_iterator it(playit_dir(), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with("agent-")) continue;
      const std::string pid = name.substr(6, name.size() - 10);
      // An ended agent's id may since have been given to another program.
      if (!runs_program(pid, playit_dir() / "playit.exe")) continue;
      if (testkit::process_alive(std::stoll(pid))) pids.push_back(pid);
    }
    return pids;
  }
};

#ifdef _WIN32
constexpr const char* OPENS_AND_ENDS =
    "the claim link is opened by the Windows shell, which a test can't stand in for (wine's hands links to "
    "winebrowser and a Linux browser, and reads no per-user URL class that could name a stand-in)";
#endif

// What an agent does after its start while it waits to be ended.
constexpr const char* RUNS_ON = "sleep 600000";

// Prints the claim line amid the screen codes of a terminal program, then keeps writing on
// both outputs, 4 KB a round, and counts its rounds in alive.log; a failed write (a closed
// pipe) ends it.
constexpr const char* CLAIMING_AGENT =
    "printf '\\033[2J\\0338\\033[0mVisit link to setup \\033[1mhttps://playit.gg/claim/0a1b2c3d4e\\033[0m'\n"
    "pad=$(printf '%4000s' '')\n"
    "while printf '\\033[2J\\0338%stick' \"$pad\" && echo \"$pad tick\" >&2; do echo x >> alive.log; sleep 0.05; done";

TEST_F(AgentSetup, FirstRunCatchesTheLinkAndTheAgentRunsOn) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  agent_runs_sh(CLAIMING_AGENT);
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/claim/0a1b2c3d4e");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt"), "https://playit.gg/claim/0a1b2c3d4e");
  EXPECT_EQ(opened(), "1:https://playit.gg/claim/0a1b2c3d4e\n");
  EXPECT_EQ(read_file(log("taskkill")), "/F /IM playit.exe\n");
  EXPECT_FALSE(fs::exists(log("cmd")));

  // The agent runs on after the set-up, and its outputs are still read: twenty more rounds
  // put more on each of them than a pipe holds.
  const fs::path rounds = playit_dir() / "alive.log";
  const std::size_t done = read_file(rounds).size();
  EXPECT_TRUE(eventually([&] { return read_file(rounds).size() >= done + 2 * 20; })) << read_file(rounds).size();
  EXPECT_EQ(alive_agents().size(), 1u);
#endif
}

TEST_F(AgentSetup, ALinkOnTheErrorOutputWithoutSchemeAndOnlyHttpsIsOpened) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  agent_does(std::string("err claim at playit.gg/c/abcdef\n") + RUNS_ON);
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/c/abcdef");
  EXPECT_EQ(opened(), "1:https://playit.gg/c/abcdef\n");

  // A plain http link is passed over and the wait goes on to the https one.
  agent_does(std::string("out see (http://playit.gg/claim/0a)\nout then (https://playit.gg/claim/0b)\n") + RUNS_ON);
  answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/claim/0b");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt"), "https://playit.gg/claim/0b");
  EXPECT_EQ(opened(), "1:https://playit.gg/c/abcdef\n1:https://playit.gg/claim/0b\n");
  // The second set-up ended the first agent before it started its own.
  EXPECT_EQ(read_file(sequence()), "kill\nstart\nkill\nstart\n");
  EXPECT_TRUE(eventually([&] { return alive_agents().size() == 1; })) << alive_agents().size();
#endif
}

TEST_F(AgentSetup, NoLinkOpensTheConfigurationConsole) {
  struct Case {
    std::string agent;
    std::chrono::milliseconds claim_wait;
  };
  const Case cases[] = {
      // Ends without a link: not waited for past its end, the wait being far longer.
      {"exit 0", 3min},
      // Prints its link 8 s after it starts: past the wait given, which runs out, and well
      // before the 15 s a wait left at its default would last, which would catch it.
      {"sleep 8000\nout Visit link to setup https://playit.gg/claim/aa\n" + std::string(RUNS_ON), 500ms},
  };
  for (const Case& c : cases) {
    set_claim_wait(c.claim_wait);
    fs::remove(log("cmd"));
    agent_does(c.agent);
    const auto start = std::chrono::steady_clock::now();
    auto answer = setup_playit(true);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "first_time") << c.agent;
    // Well short of the longer wait, and of the link.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1min) << c.agent;
    const std::string console = core::path_text(playit_dir()) + "|/C|start|playit.gg - Zelvin (Configuration)|cmd|/K|" +
                                core::path_text(playit_dir() / "playit.exe") + "\n";
    EXPECT_TRUE(eventually([&] { return read_file(log("cmd")) == console; })) << read_file(log("cmd"));
    EXPECT_TRUE(eventually([&] { return alive_agents().empty(); })) << c.agent;
  }
  EXPECT_EQ(opened(), "(none)");
  EXPECT_FALSE(fs::exists(playit_dir() / "claim_url.txt"));
}

TEST_F(AgentSetup, ConfiguredAgentIsEndedAndStartedAgain) {
  write_secret("0a1b2c");
  agent_does(RUNS_ON);
  auto first = setup_playit(false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "started");
  ASSERT_TRUE(eventually([&] { return alive_agents().size() == 1; }));
  const auto before = alive_agents();

  auto again = setup_playit(true);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "started");
  EXPECT_TRUE(eventually([&] { return read_file(sequence()) == "kill\nstart\nkill\nstart\n"; })) << read_file(sequence());
  std::vector<std::string> after;
  EXPECT_TRUE(eventually([&] {
    after = alive_agents();
    return after.size() == 1 && after != before;
  })) << after.size();
  EXPECT_EQ(read_file(log("taskkill")), "/F /IM playit.exe\n/F /IM playit.exe\n");
  EXPECT_FALSE(fs::exists(log("cmd")));
}

TEST_F(AgentSetup, OverlappingCallsRunOneAfterTheOther) {
  write_secret("0a1b2c");
  agent_does(RUNS_ON);
  auto one = std::async(std::launch::async, [] { return setup_playit(false); });
  auto two = std::async(std::launch::async, [] { return setup_playit(false); });
  for (auto* call : {&one, &two}) {
    auto answer = call->get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "started");
  }
  // Run side by side, both would end agents before either started one.
  EXPECT_TRUE(eventually([&] { return read_file(sequence()) == "kill\nstart\nkill\nstart\n"; })) << read_file(sequence());
  EXPECT_TRUE(eventually([&] { return alive_agents().size() == 1; })) << alive_agents().size();
}

TEST_F(AgentSetup, AnAgentThatFailsToStart) {
  write_file(playit_dir() / "playit.exe", "not a program");  // present, so not downloaded
  auto first_run = setup_playit(false);
  ASSERT_FALSE(first_run);
  EXPECT_TRUE(first_run.error().starts_with("Erreur lancement playit: ")) << first_run.error();
  write_secret("0a1b2c");
  auto configured = setup_playit(false);
  ASSERT_FALSE(configured);
  EXPECT_TRUE(configured.error().starts_with("Erreur lancement agent playit: ")) << configured.error();
}

// Lines whose link lies on another host or scheme, on either output, are passed over: the
// wait goes on, and only the service's own claim link is answered and opened.
TEST_F(AgentSetup, OnlyTheServicesOwnClaimLinkIsAnsweredAndOpened) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  set_claim_wait(60s);  // the right link ends the wait as soon as it comes
  agent_does("err Visit https://evil.example/x?playit.gg/claim/abc\n"
             "out Visit https://evil.example/x?playit.gg/claim/abc\n"
             "err httpevil://playit.gg/claim/abc\n"
             "out httpevil://playit.gg/claim/abc\n"
             "out https://playit.gg.evil.example/claim/abc\n"
             "out Visit link to setup https://playit.gg/claim/0a1b2c\n"
             "sleep 30000");
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/claim/0a1b2c");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt"), "https://playit.gg/claim/0a1b2c");
  const std::string opened = "1:https://playit.gg/claim/0a1b2c\n";
  EXPECT_TRUE(eventually([&] { return read_file(log("opened")) == opened; })) << read_file(log("opened"));
  EXPECT_FALSE(fs::exists(log("cmd")));
#endif
}

// A claim line too long to hold a claim link (the link past 2,048 characters, the line past
// what the readers hold as one line) is passed over like a line without a link, and a
// link followed by a full stop is answered and opened without it.
TEST_F(AgentSetup, AnOverlongLinkIsPassedOverAndTheNextEndsBeforeItsFullStop) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  set_claim_wait(60s);  // the right link ends the wait as soon as it comes
  const std::string overlong = "Visit link to setup https://playit.gg/claim/" + std::string(200000, 'a');
  agent_does("err " + overlong + "\nout " + overlong + "\nout Visit link to setup https://playit.gg/claim/0a1b2c.\nsleep 30000");
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error().substr(0, 200);
  EXPECT_EQ(answer->substr(0, 200), "claim:https://playit.gg/claim/0a1b2c");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt").substr(0, 200), "https://playit.gg/claim/0a1b2c");
  const std::string opened = "1:https://playit.gg/claim/0a1b2c\n";
  EXPECT_TRUE(eventually([&] { return read_file(log("opened")) == opened; })) << read_file(log("opened")).substr(0, 200);
  EXPECT_FALSE(fs::exists(log("cmd")));
#endif
}

// A claim line past what the readers hold as one line, its link right where the line is
// cut: after any white space the link comes whole; a word that the cut reaches is never
// answered, and the next line's link is.
TEST_F(AgentSetup, ALinkWhereALongLineIsCutIsWholeOrPassedOver) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  set_claim_wait(60s);  // the right link ends the wait as soon as it comes
  const std::string link = "https://playit.gg/claim/abcdef0123456789";
  const std::string next = "https://playit.gg/claim/0next";
  struct Case {
    std::string before;  // the text before the link, as the stand-in writes it
    std::string answered;
  };
  const std::string words(65508, 'x');  // with a one-byte space, the cut falls 27 bytes into the link
  const Case cases[] = {
      {words + " ", link},
      {words + "{x09}", link},
      {words + "{x0B}", link},                // vertical tab
      {words + "{x0C}", link},                // form feed
      {words + "{xC2}{x85}", link},           // next line
      {words + "{xC2}{xA0}", link},           // no-break space
      {words + "{xE1}{x9A}{x80}", link},      // ogham space mark
      {words + "{xE2}{x80}{x83}", link},      // em space
      {words + "{xE2}{x80}{xA8}", link},      // line separator
      {words + "{xE2}{x80}{xAF}", link},      // narrow no-break space
      {words + "{xE3}{x80}{x80}", link},      // ideographic space
      {std::string(65535, 'x') + "{xE3}{x80}{x80}", link},  // the cut falls inside the space
      {std::string(65508, '('), next},        // one word up to the cut
  };
  std::string opened;
  for (const Case& c : cases) {
    agent_does("out " + c.before + link + " and more\nout Visit " + next + "\nsleep 30000");
    auto answer = setup_playit(false);
    ASSERT_TRUE(answer) << answer.error().substr(0, 200);
    EXPECT_EQ(answer->substr(0, 200), "claim:" + c.answered) << c.before.substr(65500);
    opened += "1:" + answer->substr(6) + "\n";  // what is opened is what is answered
    EXPECT_TRUE(eventually([&] { return read_file(log("opened")) == opened; })) << read_file(log("opened")).substr(0, 400);
  }
#endif
}

}  // namespace
}  // namespace zelvin::tunneltest
