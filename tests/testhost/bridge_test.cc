// The bridge under clients that misbehave or crowd it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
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
  // Connects without waiting: connected_within() tells when the connection is made.
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int started = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    failed_ = started != 0 && errno != EINPROGRESS;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Whether the connection is made within `limit` (at once when the listening queue has
  // room: the system answers for the server).
  bool connected_within(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLOUT, 0};
    if (failed_ || ::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  bool connected() { return connected_within(std::chrono::seconds(30)); }
  int local_port() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    return ntohs(address.sin_port);
  }
  void send(const std::string& text) { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // What has come within `limit`, up to the first blank line. While nothing comes, `feed`
  // (if any) is sent every 100 ms.
  std::string receive_head(std::chrono::milliseconds limit, const std::string& feed = "") {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.find("\r\n\r\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
      if (ready < 0) break;
      if (ready == 0) {
        if (!feed.empty()) send(feed);
        continue;
      }
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
  bool failed_ = false;
};

using Clock = std::chrono::steady_clock;

// Whether the host's end of the connection from `client_port` sends each write at once
// (TCP_NODELAY), rather than holding a short one back until the client acknowledges the
// last: the host's sockets are looked at through copies of them taken with pidfd_getfd.
// Nothing when no socket of the host is that connection's.
std::optional<bool> host_end_sends_at_once(pid_t host, int client_port) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, host, 0));
  if (process < 0) {
    ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
    return std::nullopt;
  }
  std::optional<bool> found;
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(host) + "/fd", error), end; !error && it != end && !found;
       it.increment(error)) {
    const int number = std::atoi(it->path().filename().c_str());
    const int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, process, number, 0));
    if (copy < 0) {
      if (errno == EPERM) ADD_FAILURE() << "pidfd_getfd: " << std::strerror(errno);
      continue;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == client_port) {
      int on = 0;
      socklen_t on_size = sizeof on;
      if (::getsockopt(copy, IPPROTO_TCP, TCP_NODELAY, &on, &on_size) == 0) found = on != 0;
    }
    ::close(copy);
  }
  ::close(process);
  return found;
}

std::chrono::milliseconds since(Clock::time_point began) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
}

// Clients that hold connections without finishing a request don't keep the page's calls
// waiting: idle connections, and clients that trickle a header line now and then.
TEST_F(BridgeTest, KeepsAnsweringBesideIdleAndTricklingConnections) {
  const auto served = serve(root());
  std::vector<std::unique_ptr<RawConnection>> idle, trickling;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawConnection>(served->port));
    ASSERT_TRUE(idle.back()->connected());
  }
  for (int i = 0; i < 64; ++i) {
    trickling.push_back(std::make_unique<RawConnection>(served->port));
    ASSERT_TRUE(trickling.back()->connected());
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
  // Before, a call waited for a worker that an idle connection held, each for the 2 s
  // the bridge gives a request: many seconds behind these connections. A call on a loaded
  // machine takes a few hundred milliseconds at most.
  EXPECT_LT(slowest, std::chrono::seconds(10));
}

// 16 clients at once, each over its own kept-alive connection: no answer waits for the
// client's delayed acknowledgement (40 ms, for nearly every call of such a connection).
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
  EXPECT_LT(all.back(), std::chrono::seconds(10)) << "slowest";

  // The stall itself (40 ms, beside calls that a loaded machine slows by more) is not
  // timed: the host's end of a kept-alive connection sends its answer's writes at once.
  RawConnection connection(served->port);
  ASSERT_TRUE(connection.connected());
  connection.send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\nX-Zelvin-Token: " +
                  served->token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(call.size()) + "\r\n\r\n" + call);
  const std::string head = connection.receive_head(std::chrono::seconds(30));
  ASSERT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
  EXPECT_EQ(host_end_sends_at_once(static_cast<pid_t>(served->child.pid()), connection.local_port()), true);
}

// A burst of clients is queued by the system while the bridge is not taking connections
// (here: stopped), beyond the library's queue of 5: none is left to the system's retry
// of its connection, a second or more later.
TEST_F(BridgeTest, QueuesABurstOfConnections) {
  const auto served = serve(root());
  const auto host = static_cast<pid_t>(served->child.pid());
  ASSERT_EQ(::kill(host, SIGSTOP), 0);
  const auto stopped = [&] {
    std::ifstream stat("/proc/" + std::to_string(host) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
  };
  for (int i = 0; i < 6000 && !stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(stopped());
  std::vector<std::unique_ptr<RawConnection>> burst;
  for (int i = 0; i < 64; ++i) burst.push_back(std::make_unique<RawConnection>(served->port));
  // Those beyond the queue would connect only once the bridge runs again.
  int queued = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (auto& connection : burst) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    queued += connection->connected_within(std::max(left, std::chrono::milliseconds(0))) ? 1 : 0;
  }
  ::kill(host, SIGCONT);
  ASSERT_EQ(queued, 64);

  const std::string call = R"({"cmd":"list_servers","args":{}})";
  for (auto& connection : burst) {
    connection->send("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Zelvin-Token: " +
                     served->token + "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call);
  }
  for (auto& connection : burst) EXPECT_TRUE(connection->receive_head(std::chrono::seconds(30)).starts_with("HTTP/1.1 200"));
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
    // The body goes on coming, a byte at a time, far slower than it could end: a bridge
    // that read it first would answer nothing here.
    const std::string answer = connection.receive_head(std::chrono::seconds(30), " ");
    EXPECT_TRUE(answer.starts_with(c.status)) << answer;
  }
}

}  // namespace
}  // namespace zelvin
