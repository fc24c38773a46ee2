#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "platform/process.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_dir.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

platform::ProcessRequest host_request(std::vector<std::string> args) {
  platform::ProcessRequest request;
  request.program = ZELVIN_TESTHOST_BIN;
  request.args = std::move(args);
  return request;
}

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
  auto started = platform::start_process(host_request({"--root", root().string(), "--port", "0"}));
  ASSERT_TRUE(started) << started.error();
  platform::Child host = std::move(started).value();
  auto out = host.take_stdout();
  ASSERT_TRUE(out);
  std::string first_line;
  ASSERT_EQ(out->read_line(first_line), platform::PipeReader::ReadStatus::Data);

  std::smatch match;
  ASSERT_TRUE(std::regex_match(first_line, match, std::regex("listening http://127\\.0\\.0\\.1:(\\d+) token ([0-9a-f]{32})\n")))
      << first_line;
  const int port = std::stoi(match[1]);
  const std::string token = match[2];

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(60));
  auto post = [&](const json& body, const std::string& sent_token) {
    httplib::Headers headers;
    if (!sent_token.empty()) headers.emplace("X-Zelvin-Token", sent_token);
    return client.Post("/invoke", headers, body.dump(), "application/json");
  };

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
      {{{"cmd", "rename_server"}, {"args", {{"oldName", "Alpha"}, {"newName", "a b"}}}},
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

  host.end_tree();
  host.wait();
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
