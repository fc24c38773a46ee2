// The bridge under clients that misbehave or crowd it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/app/record_files.h"
#include "tests/support/temp_dir.h"
#include "tests/testhost/serving_host.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::post_text;
using testkit::serve;

class BridgeTest : public ::testing::Test {
 protected:
  testkit::TempDir dir_;
  fs::path root() const { return dir_.path() / "root"; }

  void SetUp() override {
    testkit::write_record(root() / "servers" / "Alpha",
                          {{"name", "Alpha"}, {"game", "minecraft"}, {"status", "offline"}});
  }
};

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
TEST_F(BridgeTest, KeepsAnsweringBesideIdleAndTricklingConnections) {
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
  // Before, a call waited for a worker that an idle connection held: seconds to minutes.
  EXPECT_LT(slowest, std::chrono::milliseconds(1500));
}

// 16 clients at once, each over its own kept-alive connection: no connection waits for a
// retry of the system and no answer for the client's delayed acknowledgement.
TEST_F(BridgeTest, AnswersConcurrentClientsWithoutStalls) {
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
  EXPECT_LT(all.back(), std::chrono::milliseconds(1500)) << "slowest";
}

// The token is checked before the body is read, and a body past the cap is never read.
TEST_F(BridgeTest, RefusesBeforeReadingTheBody) {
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

}  // namespace
}  // namespace zelvin
