// The size bound of a reply, in memory: the fetch runs in a child process (the test program
// run again, with a server of its own) whose address space is limited far below what an
// endless reply would fill, and whose peak of memory in use is measured.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/http.h"
#include "tests/core/https_fixture.h"

namespace zelvin::core {
namespace {

// A line "Name:   N kB" of /proc/self/status, in bytes; 0 when missing.
unsigned long long status_bytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  }
  return 0;
}

class HttpReplyMemory : public testkit::HttpsFixture {
 protected:
  HttpReplyMemory() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // In the child: limits its address space to what it holds now and 1 GiB more, then ends
  // with code 0 when get_json of `path` answers `expected` ("ok" for a parsed reply) and
  // the memory it touched on the way stayed under eight times the bound; else it writes
  // why and ends with code 1. The sanitizers reserve terabytes of address space and keep
  // freed memory aside: under them neither is checked.
  [[noreturn]] void fetch_in_bounded_memory(const std::string& path, const std::string& expected) {
    constexpr bool measured = !SANITIZED;
    const unsigned long long before = status_bytes("VmRSS");
    if (measured) {
      const rlim_t room = status_bytes("VmSize") + (rlim_t{1} << 30);
      const rlimit limit{room, room};
      const bool set = ::setrlimit(RLIMIT_AS, &limit) == 0 && std::ofstream("/proc/self/clear_refs") << "5" << std::flush;
      if (!set || before == 0) fail_with("no limit set, or no memory figures");
    }
    std::string answer;
    if (Result<HttpClient> client = http_client(); !client) {
      answer = client.error();
    } else if (Result<HttpClient::JsonReply> reply = client->get_json(url(path)); !reply) {
      answer = reply.error();
    } else {
      answer = reply->value ? "ok" : reply->parse_error;
    }
    if (answer != expected) fail_with(answer);
    const unsigned long long touched = status_bytes("VmHWM") - before;
    if (measured && touched > 8 * REPLY_BYTES_LIMIT) fail_with(std::to_string(touched >> 20) + " MiB touched");
    ::_exit(0);
  }

 private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool SANITIZED = true;
#else
  static constexpr bool SANITIZED = false;
#endif

  [[noreturn]] static void fail_with(const std::string& why) {
    std::fputs(why.c_str(), stderr);
    ::_exit(1);
  }
};

// An endless reply is cut at the bound, and a reply at the bound is read and parsed, in
// memory of a few times the bound.
TEST_F(HttpReplyMemory, AReplyIsReadAndParsedInBoundedMemory) {
  EXPECT_EXIT(fetch_in_bounded_memory("/endless", "Réponse trop grande (plus de 32 Mo) : " + url("/endless")),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(fetch_in_bounded_memory("/at-limit", "ok"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelvin::core
