// The pure readers: the secret line, the address search, the agent-file and local-reply
// scans, the service's run data, the claim line and link, the terminal line cutter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tunnel/account_address.h"
#include "tunnel/agent_files_address.h"
#include "tunnel/agent_secret.h"
#include "tunnel/claim_link.h"
#include "tunnel/local_agent_address.h"
#include "tunnel/terminal_lines.h"
#include "tunnel/tunnel_address_search.h"

namespace zelvin::tunnel {
namespace {

using Maybe = std::optional<std::string>;

TEST(AgentSecret, FirstNonEmptyValueOfASecretLine) {
  struct Case {
    std::string text;
    Maybe secret;
  };
  const Case cases[] = {
      {"secret_key = \"0a1b2c\"\n", "0a1b2c"},
      {"  secret_key='  spaced  '\r\nother=1", "  spaced  "},
      {"secret_key =\nsecret_key = \"\"\nagent_secret = ff00", "ff00"},
      {"# secret_key = aa\nsecret_key_old = bb", "bb"},
      {"secret_key\nsecret_key: cc\napi_url = x", std::nullopt},
      {"last_line_without_end\nagent_secret=\"'dd'\"", "dd"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(secret_in_text(c.text), c.secret) << c.text;
}

TEST(AgentSecret, OnlyHexIsSent) {
  for (const std::string good : {"0123456789abcdefABCDEF", "f"}) EXPECT_TRUE(is_sendable_secret(good)) << good;
  for (const std::string bad : {"", "abc\r\nX-Injected: 1", "ab cd", "xyz", "  spaced  ", "ab\xc3\xa9"}) {
    EXPECT_FALSE(is_sendable_secret(bad)) << bad;
  }
}

TEST(FindTunnelAddress, FindsTheFirstPublicAddress) {
  struct Case {
    json value;
    Maybe address;
  };
  const Case cases[] = {
      {"ab-cd.gl.joinmc.link", "ab-cd.gl.joinmc.link"},
      {"147.185.221.16:25565", "147.185.221.16:25565"},
      {"127.0.0.1:25565", std::nullopt},
      {"0.0.0.0:25565", std::nullopt},
      {"1.2.3.4:999", std::nullopt},
      {"1.2.3.4:65536", std::nullopt},
      {"1.2.3.4:port", std::nullopt},
      {"no colon", std::nullopt},
      {json{{"host", "1.1.1.1:2000"}, {"domain", "x.ply.gg"}}, "x.ply.gg"},
      {json{{"a", {nullptr, 1, true, "5.6.7.8:3000"}}}, "5.6.7.8:3000"},
      {json{{"zz", "9.9.9.9:4000"}, {"address", "127.0.0.1:80"}}, "9.9.9.9:4000"},
      {json(nullptr), std::nullopt},
      // A string that is no address gives none, and the search goes on.
      {json{{"domain", "https://u:pw@x.ply.gg"}, {"host", "x.ply.gg\n"}, {"z", "1.1.1.1:2000"}}, "1.1.1.1:2000"},
      {"evil 1.2.3.4:25565", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_tunnel_address(c.value), c.address) << c.value.dump();
}

TEST(FindTunnelAddress, StopsAtItsDepth) {
  // As a reply would bring it: parsed from its text.
  auto nested = [](std::size_t levels) {
    return json::parse(std::string(levels, '[') + "\"deep.ply.gg\"" + std::string(levels, ']'));
  };
  EXPECT_EQ(find_tunnel_address(nested(ADDRESS_SEARCH_DEPTH)), "deep.ply.gg");
  EXPECT_EQ(find_tunnel_address(nested(ADDRESS_SEARCH_DEPTH + 1)), std::nullopt);
  // A hostile reply nested far deeper than the stack could follow.
  EXPECT_EQ(find_tunnel_address(nested(200000)), std::nullopt);
}

TEST(AgentFiles, LinesAndJsonName) {
  struct Case {
    std::string line;
    Maybe address;
  };
  const Case cases[] = {
      {"domain = \"play.example.net\"", "play.example.net"},
      {"domain = \"127.0.0.1\"", std::nullopt},
      {"tunnel = \"ab.gl.joinmc.link:25565\",", "ab.gl.joinmc.link"},
      {"# domain = \"old.example.net\"", std::nullopt},
      {"// x.ply.gg", std::nullopt},
      {"assigned_domain=", std::nullopt},
      {"domain = nodot", std::nullopt},
      {"domain = \"play.example.net/x\"", std::nullopt},
      {"tunnel = \"u:pw@x.ply.gg\" or ab.gl.joinmc.link", "ab.gl.joinmc.link"},
  };
  for (const Case& c : cases) EXPECT_EQ(address_in_file_line(c.line), c.address) << c.line;

  EXPECT_EQ(address_in_file_text("{\"t\": {\"ip\": \"8.8.4.4:27015\"}}", true), "8.8.4.4:27015");
  EXPECT_EQ(address_in_file_text("{\"t\": {\"ip\": \"8.8.4.4:27015\"}}", false), std::nullopt);
}

TEST(LocalReply, JsonFirstThenWords) {
  EXPECT_EQ(address_in_local_reply(R"({"tunnel":{"address":"4.4.4.4:1234"}})"), "4.4.4.4:1234");
  EXPECT_EQ(address_in_local_reply("running, tunnel 'mc.gl.joinmc.link',up"), "mc.gl.joinmc.link");
  EXPECT_EQ(address_in_local_reply("status: ok"), std::nullopt);
  EXPECT_EQ(address_in_local_reply("ply.gg"), "ply.gg");
  EXPECT_EQ(address_in_local_reply("up 'https://u:pw@x.ply.gg' then mc.gl.joinmc.link"), "mc.gl.joinmc.link");
}

json tunnel(std::string type, json disabled, std::string custom = "") {
  json t = {{"name", "t"},
            {"tunnel_type", type},
            {"assigned_domain", "ab.gl.joinmc.link"},
            {"custom_domain", custom.empty() ? json(nullptr) : json(custom)},
            {"port", {{"from", 49152}, {"to", 49152}}},
            {"disabled", disabled}};
  return t;
}

TEST(RunData, TheFirstEnabledTunnelAsTheServiceShowsIt) {
  struct Case {
    json reply;
    Maybe address;
  };
  const json success_empty = {{"status", "success"}, {"data", {{"tunnels", json::array()}}}};
  const Case cases[] = {
      {{{"status", "success"}, {"data", {{"tunnels", {tunnel("minecraft-java", nullptr)}}}}}, "ab.gl.joinmc.link"},
      {{{"status", "success"}, {"data", {{"tunnels", {tunnel("minecraft-java", "ByUser"), tunnel("", nullptr)}}}}},
       "ab.gl.joinmc.link:49152"},
      {{{"status", "success"}, {"data", {{"tunnels", {tunnel("", nullptr, "play.example.net")}}}}},
       "play.example.net:49152"},
      // A custom domain that is no address counts as none.
      {{{"status", "success"}, {"data", {{"tunnels", {tunnel("", nullptr, "play.example.net\r\nX: 1")}}}}},
       "ab.gl.joinmc.link:49152"},
      // No tunnel gives one: the search of the data.
      {{{"status", "success"}, {"data", {{"tunnels", {{{"name", "t"}, {"port", {{"from", 1}}}}}}, {"x", "5.5.5.5:5555"}}}},
       "5.5.5.5:5555"},
      {success_empty, std::nullopt},
      {{{"status", "fail"}, {"data", {{"tunnels", {tunnel("", nullptr)}}}}}, std::nullopt},
      {{{"status", "error"}, {"data", {{"type", "auth"}, {"message", "InvalidAgentKey"}}}}, std::nullopt},
      {{{"status", "success"}, {"data", {{"tunnels", "x.ply.gg"}}}}, std::nullopt},
      {json::array({tunnel("", nullptr)}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(address_in_rundata_reply(c.reply), c.address) << c.reply.dump();
}

TEST(ClaimLine, TheWordHoldingThePattern) {
  struct Case {
    std::string line;
    Maybe text;
  };
  const Case cases[] = {
      {"Visit link to setup https://playit.gg/claim/0a1b2c3d4e", "https://playit.gg/claim/0a1b2c3d4e"},
      {"Visit playit.gg/claim/abc", "https://playit.gg/claim/abc"},
      {"open (\"https://playit.gg/c/xyz\") now", "https://playit.gg/c/xyz"},
      {"link: 'playit.gg/c/xyz'", "https://playit.gg/c/xyz"},
      // A label glued to the address: the address alone, once.
      {"Visit link:https://playit.gg/claim/0a1b", "https://playit.gg/claim/0a1b"},
      {"(link:https://playit.gg/c/xyz)", "https://playit.gg/c/xyz"},
      {"http://playit.gg/claim/abc", std::nullopt},
      {"checking if secret key is valid", std::nullopt},
      {"https://playit.gg/account", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(claim_text_in_line(c.line), c.text) << c.line;
}

// The sentence around a link is not part of it: a mark of punctuation or a closing
// bracket after the address ends it; the same marks inside the address stay.
TEST(ClaimLine, TheLinkEndsWhereTheAddressEnds) {
  struct Case {
    std::string line;
    Maybe text;
  };
  const Case cases[] = {
      {"https://playit.gg/claim/abc12.", "https://playit.gg/claim/abc12"},
      {"Visit https://playit.gg/claim/abc12, then come back", "https://playit.gg/claim/abc12"},
      {"link https://playit.gg/claim/abc12; done", "https://playit.gg/claim/abc12"},
      {"link https://playit.gg/c/abc12: open it", "https://playit.gg/c/abc12"},
      {"(see https://playit.gg/claim/abc12).", "https://playit.gg/claim/abc12"},
      {"[https://playit.gg/claim/abc12]", "https://playit.gg/claim/abc12"},
      {"{https://playit.gg/claim/abc12},", "https://playit.gg/claim/abc12"},
      {"go to 'https://playit.gg/claim/abc12'.", "https://playit.gg/claim/abc12"},
      {"link:https://playit.gg/claim/abc12.", "https://playit.gg/claim/abc12"},
      {"Visit playit.gg/claim/abc12.", "https://playit.gg/claim/abc12"},
      {"https://playit.gg/claim/ab.c12?x=1.", "https://playit.gg/claim/ab.c12?x=1"},
      {"https://playit.gg/claim/.", std::nullopt},
      {"https://playit.gg/claim/ab,c", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(claim_text_in_line(c.line), c.text) << c.line;
}

// A link longer than MAX_CLAIM_LINK is no claim link, whether it has its scheme or gets it;
// the line's next word may still be one.
TEST(ClaimLine, ALinkPastTheLongestIsNone) {
  const std::string https = "https://playit.gg/claim/";
  const std::string bare = "playit.gg/claim/";
  auto padded = [](const std::string& start, std::size_t size) { return start + std::string(size - start.size(), 'a'); };
  struct Case {
    std::string line;
    Maybe text;
  };
  const Case cases[] = {
      {padded(https, MAX_CLAIM_LINK), padded(https, MAX_CLAIM_LINK)},
      {padded(https, MAX_CLAIM_LINK) + ".", padded(https, MAX_CLAIM_LINK)},
      {padded(https, MAX_CLAIM_LINK + 1), std::nullopt},
      {"Visit " + padded(bare, MAX_CLAIM_LINK - 8), padded(https, MAX_CLAIM_LINK)},
      {"Visit " + padded(bare, MAX_CLAIM_LINK - 7), std::nullopt},
      {"Visit " + padded(https, 200000), std::nullopt},
      {padded(https, MAX_CLAIM_LINK + 1) + " or https://playit.gg/claim/0a1b", "https://playit.gg/claim/0a1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(claim_text_in_line(c.line), c.text) << c.line.size();
}

TEST(ClaimLink, CleanedAndOpenedOnlyWhenHttps) {
  EXPECT_EQ(clean_claim_link("http://playit.gg/claim/a"), "http://playit.gg/claim/a");
  EXPECT_EQ(clean_claim_link("go to https://playit.gg/claim/a now"), "https://playit.gg/claim/a");
  EXPECT_EQ(clean_claim_link("  playit.gg/claim/a \t"), "https://playit.gg/claim/a");
  EXPECT_TRUE(is_openable_link("https://playit.gg/claim/a"));
  for (const std::string link : {"http://playit.gg/claim/a", "https://", "https://a b", "file:///etc/passwd",
                                 "https://a\x01", "-https://a"}) {
    EXPECT_FALSE(is_openable_link(link)) << link;
  }
}

std::vector<std::string> cut(const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  TerminalLines splitter([&](const std::string& line) { lines.push_back(line); });
  for (const std::string& chunk : chunks) splitter.feed(chunk);
  splitter.finish();
  return lines;
}

TEST(TerminalLines, ColoursGoAndScreenControlsEndLines) {
  using Lines = std::vector<std::string>;
  // The agent's first-run screen: cursor restore, colour reset, clear, redraw.
  EXPECT_EQ(cut({"\x1b" "8\x1b[0mno command provided\x1b[2J\x1b" "8\x1b[0mVisit link to setup https://playit.gg/claim/6d9b21c5c3"}),
            (Lines{"no command provided", "Visit link to setup https://playit.gg/claim/6d9b21c5c3"}));
  EXPECT_EQ(cut({"Visit \x1b[1;32mhttps://playit.gg/claim/ab\x1b[0m\r\nnext\n"}),
            (Lines{"Visit https://playit.gg/claim/ab", "next"}));
  // A sequence cut between two reads, and a window title dropped.
  EXPECT_EQ(cut({"a\x1b[3", "1mb\x1b]0;playit\x07", "c\x1b]2;t\x1b\\d\n"}), (Lines{"abcd"}));
  EXPECT_EQ(cut({"one\rtwo\x1b[Hthree"}), (Lines{"one", "two", "three"}));
}

// A line too long for one part is cut at a white space: a link that the cut would have
// reached comes whole in the next part, and no part holds the link's first half as a link.
TEST(TerminalLines, ALongLineIsCutBetweenWords) {
  const std::string link = "https://playit.gg/claim/abcdefghijklmnopqrstuvwxyz";
  // The part's end falls 29 bytes into the link, after "https://playit.gg/claim/abcde".
  const std::string words = std::string(TerminalLines::MAX_LINE - 30, 'x') + " ";
  const std::vector<std::string> parts = cut({words + link + " and more\n"});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], std::string(TerminalLines::MAX_LINE - 30, 'x'));
  EXPECT_EQ(parts[1], link + " and more");
  std::vector<Maybe> links;
  for (const std::string& part : parts) links.push_back(claim_text_in_line(part));
  EXPECT_EQ(links, (std::vector<Maybe>{std::nullopt, link}));
  // A word that alone fills a part is dropped with all of its rest, up to the next white
  // space or the line's end.
  using Lines = std::vector<std::string>;
  const std::string long_word(2 * TerminalLines::MAX_LINE, 'x');
  EXPECT_EQ(cut({"a " + long_word + "https://playit.gg/claim/ab\xE3\x80\x80" "b\nc " + long_word}), (Lines{"a", "b", "c"}));
}

// Outside input decides what is opened: only an https address of the service's claim host
// with a claim path is a claim link, whatever else a word holds.
TEST(ClaimLine, OnlyTheServicesHttpsClaimAddressIsCaught) {
  struct Case {
    std::string line;
    Maybe text;
  };
  const Case cases[] = {
      {"https://evil.example/x?playit.gg/claim/abc", std::nullopt},
      {"httpevil://playit.gg/claim/abc", std::nullopt},
      {"file:///playit.gg/claim/abc", std::nullopt},
      {"javascript:alert(1)//playit.gg/claim/abc", std::nullopt},
      {"javascript:playit.gg/claim/abc", std::nullopt},
      {"link:https://evil.example/?https://playit.gg/claim/abc", std::nullopt},
      {"li-nk:https://playit.gg/claim/abc", std::nullopt},
      {":https://playit.gg/claim/abc", std::nullopt},
      {"link:http://playit.gg/claim/abc", std::nullopt},
      {"evil.example/playit.gg/claim/abc", std::nullopt},
      {"https://playit.gg.evil.example/claim/abc", std::nullopt},
      {"https://playit.gg@evil.example/claim/abc", std::nullopt},
      {"https://playit.gg:8080/claim/abc", std::nullopt},
      {"https://playit.gg/account/claim/abc", std::nullopt},
      {"https://playit.gg/claim/", std::nullopt},
      {"https://playit.gg/claimed/abc", std::nullopt},
      {"https://playit.gg/claim/ab\"c", std::nullopt},
      {"https://playit.gg/claim/ab\\..\\x", std::nullopt},
      {"https://playit.gg/claim/ab\x01" "c", std::nullopt},
      {"https://playit.gg/claim/ab<script>", std::nullopt},
      {"see https://evil.example/?playit.gg/claim/x or https://playit.gg/claim/0a1b", "https://playit.gg/claim/0a1b"},
      {"Visit https://playit.gg/claim/0a1b?ref=agent", "https://playit.gg/claim/0a1b?ref=agent"},
      {"(playit.gg/c/xyz)", "https://playit.gg/c/xyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(claim_text_in_line(c.line), c.text) << c.line;
}

}  // namespace
}  // namespace zelvin::tunnel
