// setup_playit against a stand-in agent: its first run, its runs after that, its failures.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "tests/tunnel/agent_setup_fixture.h"
#include "tunnel/agent_setup.h"

namespace zelvin::tunneltest {
namespace {

using namespace std::chrono_literals;
using tunnel::setup_playit;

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

}  // namespace
}  // namespace zelvin::tunneltest
