#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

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

// The host serving on a port of its own, ended with the test.
struct ServingHost {
  explicit ServingHost(platform::Child started) : child(std::move(started)) {}
  platform::Child child;
  int port = 0;
  std::string token;

  ~ServingHost() {
    child.end_tree();
    child.wait();
  }
};

std::unique_ptr<ServingHost> serve(const fs::path& root) {
  auto started = platform::start_process(host_request({"--root", root.string(), "--port", "0"}));
  if (!started) throw std::runtime_error(started.error());
  auto host = std::make_unique<ServingHost>(std::move(started).value());
  auto out = host->child.take_stdout();
  std::string first_line;
  if (out->read_line(first_line) != platform::PipeReader::ReadStatus::Data) throw std::runtime_error("no first line");
  // "listening http://127.0.0.1:PORT token TOKEN\n", the token 32 hexadecimal digits.
  const std::string prefix = "listening http://127.0.0.1:";
  const std::size_t blank = first_line.find(" token ");
  const std::string token = blank == std::string::npos ? "" : first_line.substr(blank + 7);
  if (!first_line.starts_with(prefix) || token.size() != 33 || token.back() != '\n' ||
      token.find_first_not_of("0123456789abcdef") != 32) {
    throw std::runtime_error("first line: " + first_line);
  }
  host->port = std::stoi(first_line.substr(prefix.size(), blank - prefix.size()));
  host->token = token.substr(0, 32);
  return host;
}

httplib::Result post_text(httplib::Client& client, const std::string& body, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("X-Zelvin-Token", token);
  return client.Post("/invoke", headers, body, "application/json");
}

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

// A plain loopback connection for clients that misbehave, closed with the value.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& text) { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // What has come within `limit`, up to the first blank line.
  std::string receive_head(std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.find("\r\n\r\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point began) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
}

// Clients that hold connections without finishing a request don't keep the page's calls
// waiting: idle connections, and clients that trickle a header line now and then.
TEST_F(TestHostTest, KeepsAnsweringBesideIdleAndTricklingConnections) {
  const auto served = serve(root());
  std::vector<std::unique_ptr<RawConnection>> idle, trickling;
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawConnection>(served->port));
  for (int i = 0; i < 64; ++i) {
    trickling.push_back(std::make_unique<RawConnection>(served->port));
    trickling.back()->send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  const std::string call = R"({"cmd":"list_servers","args":{}})";
  std::chrono::milliseconds slowest{0};
  for (int round = 0; round < 3; ++round) {
    const auto round_began = Clock::now();
    for (int i = 0; i < 64; ++i) trickling[i]->send("X-Trickle-" + std::to_string(round) + ": 1\r\n");
    for (int i = 0; i < 5; ++i) {
      httplib::Client client("127.0.0.1", served->port);
      client.set_read_timeout(std::chrono::seconds(30));
      const auto began = Clock::now();
      auto res = post_text(client, call, served->token);
      slowest = std::max(slowest, since(began));
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500) - since(round_began));
  }
  EXPECT_LT(slowest, std::chrono::milliseconds(500));
}

// 16 clients at once, each over its own kept-alive connection: no connection waits for a
// retry of the system and no answer for the client's delayed acknowledgement.
TEST_F(TestHostTest, AnswersConcurrentClientsWithoutStalls) {
  const auto served = serve(root());
  const std::string call = R"({"cmd":"list_servers","args":{}})";
  std::vector<std::vector<std::chrono::microseconds>> times(16);
  std::vector<std::thread> clients;
  for (auto& mine : times) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", served->port);
      client.set_read_timeout(std::chrono::seconds(30));
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // the client's own writes don't wait either
      for (int i = 0; i < 40; ++i) {
        const auto began = Clock::now();
        auto res = post_text(client, call, served->token);
        mine.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began));
        if (!res || res->status != 200) mine.back() = std::chrono::hours(1);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  std::vector<std::chrono::microseconds> all;
  for (const auto& mine : times) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  EXPECT_LT(all[all.size() / 2], std::chrono::milliseconds(20)) << "median";
  EXPECT_LT(all.back(), std::chrono::milliseconds(700)) << "slowest";
}

// The token is checked before the body is read, and a body past the cap is never read.
TEST_F(TestHostTest, RefusesBeforeReadingTheBody) {
  const auto served = serve(root());
  const std::string head = "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  struct Case {
    std::string headers;
    const char* status;
  };
  const Case cases[] = {
      {"Content-Length: 100000000\r\n", "HTTP/1.1 403"},
      {"X-Zelvin-Token: " + served->token + "\r\nContent-Length: 100000000\r\n", "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    RawConnection connection(served->port);
    ASSERT_TRUE(connection.connected());
    connection.send(head + c.headers + "\r\n" + std::string(1000, ' '));
    const auto began = Clock::now();
    const std::string answer = connection.receive_head(std::chrono::seconds(5));
    EXPECT_TRUE(answer.starts_with(c.status)) << answer;
    EXPECT_LT(since(began), std::chrono::milliseconds(1000)) << "answered without waiting for the body";
  }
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
