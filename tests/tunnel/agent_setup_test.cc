// setup_playit against a stand-in agent named playit.exe and stand-ins of taskkill, cmd and
// the browser opener.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/environment.h"
#include "core/server_paths.h"
#include "platform/process.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/agent_setup.h"

namespace zelvin::tunneltest {
namespace {

using namespace std::chrono_literals;
using tunnel::setup_playit;

// Each agent run writes its process id into agent-<pid>.pid and appends "start" to
// sequence.log; taskkill ends every agent of such a file and appends "kill".
class AgentSetup : public TunnelFixture {
 protected:
  AgentSetup() {
    fs::create_directories(playit_dir());
#ifdef _WIN32
    // It ends the agents of this test's own playit.exe only.
    programs_.add("taskkill", "append " + core::path_text(log("taskkill")) + " {args}\nappend " +
                                  core::path_text(sequence()) + " kill\nend " +
                                  core::path_text(playit_dir() / "playit.exe") + "\nexit 128");
#else
    programs_.write_program("taskkill", "echo \"$@\" >> '" + log("taskkill").string() + "'\n" +
                                            "echo kill >> '" + sequence().string() + "'\n" +
                                            "for f in '" + playit_dir().string() + "'/agent-*.pid; do\n" +
                                            "  [ -f \"$f\" ] && kill \"$(cat \"$f\")\" 2>/dev/null; rm -f \"$f\"\n" +
                                            "done\nexit 128");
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

  fs::path sequence() const { return root_.outside() / "sequence.log"; }

  // The agent as a stand-in running `script` (tests/support/stand_in.h).
  void agent_does(const std::string& script) {
    testkit::write_stand_in(playit_dir() / "playit.exe", "write agent-{pid}.pid {pid}\nappend " +
                                                              core::path_text(sequence()) + " start\n" + script);
  }

#ifndef _WIN32
  // The agent as a shell script running `sh_body`.
  void agent_runs_sh(const std::string& sh_body) {
    const fs::path agent = playit_dir() / "playit.exe";
    write_file(agent, "#!/bin/sh\necho $$ > agent-$$.pid\necho start >> '" + sequence().string() + "'\n" + sh_body + "\n");
    fs::permissions(agent, fs::perms::owner_all);
  }
#endif

  std::vector<std::string> alive_agents() const {
    std::vector<std::string> pids;
    std::error_code error;
    for (fs::directory_iterator it(playit_dir(), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with("agent-")) continue;
      const std::string pid = name.substr(6, name.size() - 10);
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

// Prints the claim line amid the screen codes of a terminal program, then keeps writing on
// both outputs; a failed write (a closed pipe) ends it.
constexpr const char* CLAIMING_AGENT =
    "printf '\\033[2J\\0338\\033[0mVisit link to setup \\033[1mhttps://playit.gg/claim/0a1b2c3d4e\\033[0m'\n"
    "while printf '\\033[2J\\0338tick' && echo tick >&2; do echo x >> alive.log; sleep 0.2; done";

TEST_F(AgentSetup, FirstRunCatchesTheLinkAndTheAgentRunsOn) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  agent_runs_sh(CLAIMING_AGENT);
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/claim/0a1b2c3d4e");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt"), "https://playit.gg/claim/0a1b2c3d4e");
  ASSERT_TRUE(eventually([&] { return fs::exists(log("opened")); }));
  EXPECT_EQ(read_file(log("opened")), "1:https://playit.gg/claim/0a1b2c3d4e\n");
  EXPECT_EQ(read_file(log("taskkill")), "/F /IM playit.exe\n");
  EXPECT_FALSE(fs::exists(log("cmd")));

  // Five seconds on, the agent is still there and still writing into its outputs.
  std::this_thread::sleep_for(5s);
  const auto written = read_file(playit_dir() / "alive.log").size();
  std::this_thread::sleep_for(1s);
  EXPECT_GT(read_file(playit_dir() / "alive.log").size(), written);
  EXPECT_EQ(alive_agents().size(), 1u);
#endif
}

TEST_F(AgentSetup, ALinkOnTheErrorOutputWithoutSchemeAndOnlyHttpsIsOpened) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  agent_does("err claim at playit.gg/c/abcdef\nsleep 30000");
  auto answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/c/abcdef");

  // A plain http link is passed over and the wait goes on to the https one.
  agent_does("out see (http://playit.gg/claim/0a)\nout then (https://playit.gg/claim/0b)\nsleep 30000");
  answer = setup_playit(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "claim:https://playit.gg/claim/0b");
  EXPECT_EQ(read_file(playit_dir() / "claim_url.txt"), "https://playit.gg/claim/0b");
  const std::string opened = "1:https://playit.gg/c/abcdef\n1:https://playit.gg/claim/0b\n";
  EXPECT_TRUE(eventually([&] { return read_file(log("opened")) == opened; })) << read_file(log("opened"));
  // The second set-up ended the first agent before it started its own.
  EXPECT_EQ(alive_agents().size(), 1u);
#endif
}

TEST_F(AgentSetup, NoLinkOpensTheConfigurationConsole) {
#ifdef _WIN32
  // Programs start slowly under wine: longer times keep "at once" apart from "too late".
  constexpr int SCALE = 3;
#else
  constexpr int SCALE = 1;
#endif
  core::Environment env = core::environment();
  env.waits.playit_claim_wait = 3000ms * SCALE;
  core::set_environment(env);
  struct Case {
    std::string agent;
    std::chrono::milliseconds at_most;
  };
  const Case cases[] = {
      {"exit 0", 2000ms * SCALE},  // ends at once
      {"sleep " + std::to_string(4000 * SCALE) + "\nout Visit link to setup https://playit.gg/claim/aa\nsleep 30000",
       6000ms * SCALE},  // too late
  };
  for (const Case& c : cases) {
    fs::remove(log("cmd"));
    agent_does(c.agent);
    const auto start = std::chrono::steady_clock::now();
    auto answer = setup_playit(true);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "first_time") << c.agent;
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.at_most) << c.agent;
    const std::string console = core::path_text(playit_dir()) + "|/C|start|playit.gg - Zelvin (Configuration)|cmd|/K|" +
                                core::path_text(playit_dir() / "playit.exe") + "\n";
    EXPECT_TRUE(eventually([&] { return read_file(log("cmd")) == console; })) << read_file(log("cmd"));
    EXPECT_TRUE(eventually([&] { return alive_agents().empty(); })) << c.agent;
  }
  EXPECT_FALSE(fs::exists(log("opened")));
  EXPECT_FALSE(fs::exists(playit_dir() / "claim_url.txt"));
}

TEST_F(AgentSetup, ConfiguredAgentIsEndedAndStartedAgain) {
  write_secret("0a1b2c");
  agent_does("sleep 30000");
  auto first = setup_playit(false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "started");
  ASSERT_TRUE(eventually([&] { return alive_agents().size() == 1; }));
  const auto before = alive_agents();

  auto again = setup_playit(true);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "started");
  EXPECT_TRUE(eventually([&] { return read_file(sequence()) == "kill\nstart\nkill\nstart\n"; })) << read_file(sequence());
  const auto after = alive_agents();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after, before);
  EXPECT_EQ(read_file(log("taskkill")), "/F /IM playit.exe\n/F /IM playit.exe\n");
  EXPECT_FALSE(fs::exists(log("cmd")));
}

TEST_F(AgentSetup, OverlappingCallsRunOneAfterTheOther) {
  write_secret("0a1b2c");
  agent_does("sleep 30000");
  auto one = std::async(std::launch::async, [] { return setup_playit(false); });
  auto two = std::async(std::launch::async, [] { return setup_playit(false); });
  for (auto* call : {&one, &two}) {
    auto answer = call->get();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "started");
  }
  EXPECT_TRUE(eventually([&] { return read_file(sequence()) == "kill\nstart\nkill\nstart\n"; })) << read_file(sequence());
  EXPECT_EQ(alive_agents().size(), 1u);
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

class AgentDownload : public TunnelFixture {
 protected:
  static constexpr const char* ASSET = "/playit-cloud/playit-agent/releases/latest/download/playit-windows-x86_64.exe";

  AgentDownload() {
    release_.server().Get(ASSET, [this](const httplib::Request&, httplib::Response& res) {
      ++downloads_;
      res.status = status_;
      res.set_content("MZ agent bytes", "application/octet-stream");
    });
    release_.start();
    core::Environment env = core::environment();
    env.services.playit_release = release_.base_url();
    env.ca_bundle = release_.ca_bundle();
    core::set_environment(env);
  }

  testkit::TlsTestServer release_;
  std::atomic<int> status_{200};
  std::atomic<int> downloads_{0};
};

TEST_F(AgentDownload, FetchedWhenMissingOnly) {
  status_ = 404;
  auto refused = setup_playit(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Erreur téléchargement playit.gg: HTTP 404 Not Found pour " + release_.base_url() + ASSET);
  EXPECT_FALSE(fs::exists(playit_dir() / "playit.exe"));

  // Fetched into the agent folder; this system can't run a Windows program, so the start
  // fails after the download.
  status_ = 200;
  auto fetched = setup_playit(false);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().starts_with("Erreur lancement playit: ")) << fetched.error();
  EXPECT_EQ(read_file(playit_dir() / "playit.exe"), "MZ agent bytes");
  EXPECT_EQ(downloads_, 2);
  (void)setup_playit(false);
  EXPECT_EQ(downloads_, 2);

  // The agent folder can't be made.
  fs::remove_all(playit_dir());
  write_file(playit_dir(), "a file where the folder goes");
  auto no_folder = setup_playit(false);
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("Erreur dossier playit: ")) << no_folder.error();
}

// Lines whose link lies on another host or scheme, on either output, are passed over: the
// wait goes on, and only the service's own claim link is answered and opened.
TEST_F(AgentSetup, OnlyTheServicesOwnClaimLinkIsAnsweredAndOpened) {
#ifdef _WIN32
  GTEST_SKIP() << OPENS_AND_ENDS;
#else
  core::Environment env = core::environment();
  env.waits.playit_claim_wait = 60s;  // the right link ends the wait as soon as it comes
  core::set_environment(env);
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

}  // namespace
}  // namespace zelvin::tunneltest
