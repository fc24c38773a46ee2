#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/process.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_dir.h"
#include "tests/testhost/serving_host.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::host_request;
using testkit::post_text;
using testkit::serve;

class TestHostTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_;
  fs::path root() const { return dir_.path() / "root"; }

  void SetUp() override {
    testkit::write_record(root() / "servers" / "Alpha",
                          {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}});
  }
};

TEST_F(TestHostTest, ServesTheDispatcherToTokenHoldersOnly) {
  const auto served = serve(root());
  const std::string token = served->token;
  httplib::Client client("127.0.0.1", served->port);
  client.set_read_timeout(std::chrono::seconds(60));
  auto post = [&](const json& body, const std::string& sent_token) { return post_text(client, body.dump(), sent_token); };

  // Without the token nothing runs: the deletion would have removed Alpha.
  const json deletion = {{"cmd", "delete_server"}, {"args", {{"name", "Alpha"}}}};
  for (const std::string& wrong : {std::string(), std::string("0"), token.substr(1) + "0"}) {
    auto res = post(deletion, wrong);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  EXPECT_TRUE(fs::exists(root() / "servers" / "Alpha"));

  struct Case {
    json call;
    std::string expected;
  };
  const Case cases[] = {
      {{{"cmd", "list_servers"}, {"args", json::object()}},
       R"({"ok":true,"value":[{"game":"minecraft","name":"Alpha","status":"offline"}]})"},
      {{{"cmd", "open_url"}, {"args", {{"url", "https://example.com"}}}},
       R"({"ok":false,"error":"Command open_url not found"})"},
      {{{"cmd", "rename_server"}, {"args", {{"oldName", "Alpha"}, {"newName", "a|b"}}}},
       R"({"ok":false,"error":"Nom invalide (pas d'espaces ni caractères spéciaux)."})"},
      {{{"cmd", "get_install_progress"}, {"args", {{"name", "Alpha"}}}}, R"({"ok":true,"value":null})"},
  };
  for (const Case& c : cases) {
    auto res = post(c.call, token);
    ASSERT_TRUE(res) << c.call.dump();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, c.expected);
  }
  auto bad = client.Post("/invoke", httplib::Headers{{"X-Zelvin-Token", token}}, "pas du json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

// Arrays nested `levels` deep, as text: rendering or copying them as values would recurse.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Records and arguments nested deeper than the limit are refused where they are read; the
// host stays up and nothing rewrites such a record.
TEST_F(TestHostTest, RefusesValuesNestedTooDeep) {
  const auto served = serve(root());
  httplib::Client client("127.0.0.1", served->port);
  client.set_read_timeout(std::chrono::seconds(60));
  auto call = [&](const std::string& cmd, const std::string& args) {
    auto res = post_text(client, R"({"cmd":")" + cmd + R"(","args":)" + args + "}", served->token);
    return res ? res->body : std::string("(no answer: the host is down)");
  };
  const std::string too_deep = "nesting deeper than 256 levels";

  for (std::size_t levels : {std::size_t{256}, std::size_t{257}, std::size_t{50'000}}) {
    SCOPED_TRACE(levels);
    const bool refused = levels > 256;
    const fs::path folder = root() / "servers" / "Deep";
    fs::remove_all(folder);
    fs::remove_all(root() / "servers" / "Deeper");
    // An object holding arrays: `levels` in all.
    const std::string record = R"({"deep":)" + nested_arrays(levels - 1) + R"(,"name":"Deep"})";
    testkit::write_text(folder / "zelvin.json", record);
    testkit::write_text(folder / "install_progress.json", R"({"msg":)" + nested_arrays(levels - 1) + "}");

    const std::string listed = call("list_servers", "{}");
    EXPECT_TRUE(listed.starts_with(R"({"ok":true,"value":[)")) << listed.substr(0, 200);
    EXPECT_NE(listed.find(R"("name":"Alpha")"), std::string::npos);
    EXPECT_EQ(listed.find(R"("name":"Deep")") == std::string::npos, refused);
    EXPECT_EQ(call("update_server_meta", R"({"name":"Deep","updates":{"playit_address":"a"}})"),
              refused ? R"({"ok":false,"error":"Erreur lecture meta: )" + too_deep + "\"}" : R"({"ok":true,"value":"ok"})");
    EXPECT_EQ(call("stop_server", R"({"name":"Deep"})"), R"({"ok":true,"value":"Serveur \"Deep\" arrêté."})");
    const std::string progress = call("get_install_progress", R"({"name":"Deep"})");
    EXPECT_EQ(progress.starts_with(R"({"ok":false,"error":)"), refused) << progress.substr(0, 200);
    if (refused) {
      EXPECT_EQ(testkit::read_text(folder / "zelvin.json"), record) << "nothing rewrites it";
      EXPECT_EQ(progress, R"({"ok":false,"error":")" + too_deep + "\"}");
    }
    EXPECT_EQ(call("rename_server", R"({"oldName":"Deep","newName":"Deeper"})"), R"({"ok":true,"value":"ok"})");
    if (refused) {
      EXPECT_EQ(testkit::read_text(root() / "servers" / "Deeper" / "zelvin.json"), record);
    }

    // The same depth in the arguments object, whose value sits one level inside it.
    EXPECT_EQ(call("update_server_meta", R"({"name":"Alpha","updates":{"deep":)" + nested_arrays(levels - 2) + "}}"),
              refused ? R"({"ok":false,"error":"invalid args `updates` for command `update_server_meta`: )" + too_deep +
                            "\"}"
                      : R"({"ok":true,"value":"ok"})");
  }
  EXPECT_TRUE(fs::exists(root() / "servers" / "Alpha" / "zelvin.json"));
  EXPECT_TRUE(testkit::read_text(root() / "servers" / "Alpha" / "zelvin.json").find("\"deep\"") != std::string::npos)
      << "the accepted depth was written";
}

TEST_F(TestHostTest, InvokeRunsOneCallAndExits) {
  auto run = platform::run_to_completion(
      host_request({"--root", root().string(), "--invoke", "update_server_meta",
                    R"({"name":"Alpha","updates":{"playit_address":"a.playit.gg"}})"}));
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.code, 0);
  EXPECT_EQ(run->stdout_text, "{\"ok\":true,\"value\":\"ok\"}\n");
  EXPECT_EQ(testkit::read_record(root() / "servers" / "Alpha")["playit_address"], "a.playit.gg");

  run = platform::run_to_completion(host_request({"--root", root().string(), "--invoke", "delete_server", "{}"}));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status.code, 0);
  EXPECT_EQ(run->stdout_text,
            "{\"ok\":false,\"error\":\"invalid args `name` for command `delete_server`: command delete_server "
            "missing required key name\"}\n");
}

TEST_F(TestHostTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"--port", "0"},
      {"--root"},
      {"--root", root().string(), "--port", "http"},
      {"--root", root().string(), "--port", "70000"},
      {"--root", root().string(), "--invoke", "list_servers"},
      {"--root", root().string(), "--invoke", "list_servers", "{pas du json"},
      {"--root", root().string(), "--bogus", "1"},
  };
  for (const auto& args : usages) {
    auto run = platform::run_to_completion(host_request(args));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(run->stdout_text.empty());
  }
}

}  // namespace
}  // namespace zelvin
