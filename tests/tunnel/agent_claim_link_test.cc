// setup_playit taking the claim link from what a stand-in agent prints: only the service's
// own link, never one cut short.
#include <gtest/gtest.h>

#include <string>

#include "tests/tunnel/agent_setup_fixture.h"
#include "tunnel/agent_setup.h"

namespace zelvin::tunneltest {
namespace {

using namespace std::chrono_literals;
using tunnel::setup_playit;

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
