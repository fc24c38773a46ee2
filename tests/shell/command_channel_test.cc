/*
 * Sends JSON command calls into a CommandChannel and compares the replies, with handlers that only
 * record what reaches them. A call goes through send and send_text into channel.receive, and from
 * there to the command handler or, for the opener's commands, to the open handler. The cases cover
 * who may call, malformed bodies, which addresses and paths the opener takes, and links followed
 * in the page. Refusals are checked twice over: by the error text and by the records staying as
 * they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/server_paths.h"
#include "platform/utf8_path.h"
#include "shell/command_channel.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using shell::CallOrigin;
using shell::CommandChannel;

// The origin whose calls are accepted: the tests show that changing the window name or the flag is
// enough to be refused.
const CallOrigin PAGE_ORIGIN{"main", true};

// The value is the reply text parsed as JSON, so replies compare by content and not by spacing or
// key order.
struct Replied {
  bool ok;
  json value;
  bool operator==(const Replied&) const = default;
  // GoogleTest finds this by argument-dependent lookup and prints it when a comparison fails.
  friend void PrintTo(const Replied& r, std::ostream* out) { *out << (r.ok ? "ok " : "error ") << r.value.dump(); }
};

// A channel whose handler knows "list_servers" and "echo_args", and whose default handler
// records what it was asked to open.
struct Fixture {
  std::vector<app::CommandCall> handled;
  std::vector<std::string> opened;
  // When set, the open handler still records its target, then fails with this text.
  std::optional<std::string> open_failure;
  // Both handlers capture this, so a Fixture must stay where it was built.
  CommandChannel channel{[this](app::CommandCall& call) {
                           // Returning false without answering leaves the reply to the channel:
                           // "Command ... not found".
                           if (call.name != "list_servers" && call.name != "echo_args") return false;
                           call.answer({true, call.args});
                           // The move comes after the answer, because it may empty the call that
                           // the answer is made from.
                           handled.push_back(std::move(call));
                           return true;
                         },
                         [this](const std::string& target) -> Result<void> {
                           opened.push_back(target);
                           if (open_failure) return fail(*open_failure);
                           return {};
                         }};

  Replied send(const json& body, const CallOrigin& origin = PAGE_ORIGIN) { return send_text(body.dump(), origin); }

  // Takes the body as raw text, so that bodies which aren't JSON can be sent too. The answer must
  // come before receive returns: the callback writes into a local by reference.
  Replied send_text(const std::string& body, const CallOrigin& origin = PAGE_ORIGIN) {
    std::optional<Replied> replied;
    channel.receive(body, origin, [&](bool ok, std::string text) {
      EXPECT_FALSE(replied.has_value()) << "answered twice";
      replied = Replied{ok, json::parse(text)};
    });
    EXPECT_TRUE(replied.has_value()) << body;
    // Stands in for a missing answer, already reported above; it equals no expected reply, since
    // expected errors hold a string and not null.
    return replied.value_or(Replied{false, nullptr});
  }
};

Replied error(const std::string& text) { return {false, json(text)}; }

TEST(CommandChannel, CallsReachTheHandlerWithTheirArguments) {
  Fixture f;
  EXPECT_EQ(f.send({{"cmd", "echo_args"}, {"args", {{"name", "Été \"x\""}}}}),
            (Replied{true, {{"name", "Été \"x\""}}}));
  // An explicit null is handed on as null, unlike missing arguments.
  EXPECT_EQ(f.send({{"cmd", "echo_args"}, {"args", nullptr}}), (Replied{true, nullptr}));
  EXPECT_EQ(f.send({{"cmd", "list_servers"}}), (Replied{true, json::object()}));  // no args: an empty object
  ASSERT_EQ(f.handled.size(), 3u);
  EXPECT_EQ(f.handled[0].name, "echo_args");
  // Names are matched with their case, and "open_url" without its plugin prefix isn't the opener's
  // command.
  EXPECT_EQ(f.send({{"cmd", "List_servers"}}), error("Command List_servers not found"));
  EXPECT_EQ(f.send({{"cmd", "open_url"}}), error("Command open_url not found"));
  EXPECT_EQ(f.handled.size(), 3u);
}

TEST(CommandChannel, OnlyTheAppsOwnPageInTheMainWindowMayCall) {
  Fixture f;
  // The flag, the window name, then both are wrong; a known command is refused on either route.
  for (const CallOrigin& origin : {CallOrigin{"main", false}, CallOrigin{"other", true}, CallOrigin{"", false}}) {
    EXPECT_EQ(f.send({{"cmd", "list_servers"}}, origin), error("Command list_servers not allowed"));
    EXPECT_EQ(f.send({{"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://zelvin.fr"}}}}, origin),
              error("Command plugin:opener|open_url not allowed"));
  }
  EXPECT_TRUE(f.handled.empty());
  EXPECT_TRUE(f.opened.empty());
}

TEST(CommandChannel, MalformedCallsGetAnErrorText) {
  Fixture f;
  // The last body escapes half of a surrogate pair, which is no valid JSON text.
  for (const std::string body : {"", "not json", "[]", "{\"cmd\": 5}", "{\"args\": {}}", "{\"cmd\": \"\\ud800\"}"}) {
    const Replied replied = f.send_text(body);
    EXPECT_FALSE(replied.ok) << body;
    // Stops here on another type, since get<std::string>() below would throw.
    ASSERT_TRUE(replied.value.is_string()) << body;
    EXPECT_TRUE(replied.value.get<std::string>().starts_with("invalid command call: ")) << replied.value;
  }
  EXPECT_TRUE(f.handled.empty());
}

TEST(CommandChannel, TheOpenerOpensOnlyMailTelephoneAndWebAddresses) {
  const struct {
    json url;
    bool opens;
  } cases[] = {
      {"mailto:ami@example.org", true},  {"tel:+33612345678", true},        {"http://127.0.0.1:8080", true},
      {"https://playit.gg/account", true}, {"HTTPS://Example.org/", true}, {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},    {"ftp://example.org/", false},     {"http:/example.org", false},
      {"httpx://example.org", false},    {"", false},                       {42, false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    const Replied replied = f.send({{"cmd", "plugin:opener|open_url"}, {"args", {{"url", c.url}}}});
    if (c.opens) {
      EXPECT_EQ(replied, (Replied{true, nullptr})) << c.url;
      EXPECT_EQ(f.opened, std::vector<std::string>{c.url.get<std::string>()});
    } else {
      EXPECT_EQ(replied, error("Command plugin:opener|open_url not allowed")) << c.url;
      EXPECT_TRUE(f.opened.empty()) << c.url;
    }
  }
  Fixture f;
  EXPECT_EQ(f.send({{"cmd", "plugin:opener|open_url"}}), error("Command plugin:opener|open_url not allowed"));
  // For an accepted address, the open handler's own error text becomes the reply.
  f.open_failure = "xdg-open introuvable";
  EXPECT_EQ(f.send({{"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://zelvin.fr"}}}}),
            error("xdg-open introuvable"));
}

TEST(CommandChannel, TheOpenerRevealsItemsButOpensNoPath) {
  testkit::TempDir dir;
  // Paths travel as UTF-8 text: an accented folder name must survive on every system.
  const auto folder = dir.path() / platform::utf8_path("Hélène");
  std::filesystem::create_directories(folder);
  const auto item = folder / "server.properties";
  std::ofstream(item) << "motd=x\n";
  const std::string item_text = core::path_text(item);
  Fixture f;
  // The file exists, so the refusal is about the command and not the path.
  EXPECT_EQ(f.send({{"cmd", "plugin:opener|open_path"}, {"args", {{"path", item_text}}}}),
            error("Command plugin:opener|open_path not allowed"));
  EXPECT_EQ(f.send({{"cmd", "plugin:opener|launch"}, {"args", {{"path", item_text}}}}),
            error("Command plugin:opener|launch not allowed"));
  EXPECT_TRUE(f.opened.empty());

  EXPECT_EQ(f.send({{"cmd", "plugin:opener|reveal_item_in_dir"}, {"args", {{"path", item_text}}}}),
            (Replied{true, nullptr}));
  // Revealing an item opens the folder that holds it, not the item itself.
  EXPECT_EQ(f.opened, std::vector<std::string>{core::path_text(folder)});
  // A bare file name isn't looked up in the folder revealed before, and a missing item fails even
  // though its folder exists.
  for (const std::string& path : {std::string("server.properties"), core::path_text(folder / "missing")}) {
    EXPECT_EQ(f.send({{"cmd", "plugin:opener|reveal_item_in_dir"}, {"args", {{"path", path}}}}),
              error("path not found: " + path));
  }
  EXPECT_EQ(f.opened.size(), 1u);
}

TEST(CommandChannel, FollowedLinksOpenOnlyForWebAddresses) {
  Fixture f;
  EXPECT_TRUE(f.channel.open_followed_link("https://zelvin.fr/aide"));
  EXPECT_TRUE(f.channel.open_followed_link("http://127.0.0.1:8080/"));
  // Narrower than the opener's command, which accepts the same mailto address.
  for (const std::string address : {"mailto:ami@example.org", "file:///etc/passwd", "zelvin://other/", ""}) {
    EXPECT_FALSE(f.channel.open_followed_link(address)) << address;
  }
  EXPECT_EQ(f.opened, (std::vector<std::string>{"https://zelvin.fr/aide", "http://127.0.0.1:8080/"}));
}

}  // namespace
