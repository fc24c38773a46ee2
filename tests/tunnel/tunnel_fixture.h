#pragma once
// A temporary root with the tunnel agent's world around it: the user's application-data
// folders, a PATH of the test's own stand-ins (on Windows with a taskkill that ends this
// test's agents only), an HTTPS stand-in of the account interface and a plain-HTTP
// stand-in of the agent's local interface, each on a free loopback port, short pauses and
// generous limits.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/json_text.h"
#include "tests/support/fake_programs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"
#include "tests/support/tls_test_server.h"

namespace zelvin::tunneltest {

namespace fs = std::filesystem;

void write_file(const fs::path& file, const std::string& text);
std::string read_file(const fs::path& file);
// Polls `check` for up to `limit`.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The agent's local interface: answers each path with what the test set, 404 otherwise.
class LocalInterface {
 public:
  LocalInterface();
  ~LocalInterface();
  void answer(const std::string& path, int status, const std::string& body);
  int port() const { return port_; }
  int hits() const { return hits_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::atomic<int> hits_{0};
  int port_ = 0;
};

// The tunnel service's account interface: POST /agents/rundata answered as the test set
// (a 3xx comes with a Location back to itself), what the request carried kept.
class AccountService {
 public:
  AccountService();
  void answer(int status, const json& body);
  std::string base_url() const { return tls_.base_url(); }
  const fs::path& ca_bundle() const { return tls_.ca_bundle(); }
  int hits() const { return hits_; }
  std::string authorization();
  std::string body();

 private:
  testkit::TlsTestServer tls_;
  std::mutex mutex_;
  int status_ = 404;
  json reply_ = json::object();
  std::atomic<int> hits_{0};
  std::string authorization_;
  std::string body_;
};

class TunnelFixture : public ::testing::Test {
 protected:
  TunnelFixture();

  // A secret file in %LOCALAPPDATA%\playit_gg\playit.toml.
  void write_secret(const std::string& value);

  fs::path playit_dir() const { return root_.root() / "playit"; }
  fs::path local_app_data() const { return root_.outside() / "Local"; }
  fs::path roaming_app_data() const { return root_.outside() / "Roaming"; }
  fs::path log(const std::string& name) const { return root_.outside() / (name + ".log"); }

  testkit::FakePrograms programs_;
  AccountService account_;
  LocalInterface local_;
  testkit::TempRoot root_;
  testkit::ScopedEnv local_env_;
  testkit::ScopedEnv roaming_env_;
};

}  // namespace zelvin::tunneltest
