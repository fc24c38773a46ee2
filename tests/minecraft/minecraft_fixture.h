#pragma once
// What the Minecraft tests share: loopback stand-ins of the public services, a temporary
// root pointed at them, stand-in programs first on PATH, and a machine on which no Java is
// found unless a test puts one there.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json_text.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_root.h"
#include "tests/support/tls_test_server.h"

namespace zelvin::mctest {
using namespace zelvin::testkit;

// An HTTPS server answering each path from a table the test fills; any other path is 404.
// A plain-HTTP listener beside it answers from the same table, so that a link a reply
// names in clear would be served if it were followed.
class FakeServices {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };

  FakeServices();
  ~FakeServices();

  void set(const std::string& path, Reply reply);
  void set_json(const std::string& path, const json& body, int status = 200) { set(path, {status, body.dump()}); }
  // How many requests reached `path`, and the User-Agent of the last one.
  int hits(const std::string& path) const;
  std::string user_agent(const std::string& path) const;

  std::string url(const std::string& path) const { return server_.base_url() + path; }
  std::string plain_url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(plain_port_) + path; }
  // How many requests reached the plain listener, whatever their path.
  int plain_hits() const { return plain_hits_; }
  TlsTestServer& tls() { return server_; }

 private:
  void answer(const httplib::Request& req, httplib::Response& res);

  TlsTestServer server_;
  httplib::Server plain_;
  std::thread plain_thread_;
  int plain_port_ = 0;
  std::atomic<int> plain_hits_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> agents_;
};

// The machine's own java, which the java.exe stand-ins run for anything but -version.
std::filesystem::path real_java();

// Writes an executable sh script (beside, then renamed in: never run half-written).
void write_script(const std::filesystem::path& file, const std::string& body);

// A java.exe that reports `major` to -version on standard error (or standard output) and
// runs the real java for anything else; on Windows, where no Java runs, the stand-in
// program as java.exe (tests/support/java_stand_in.h).
void write_java_stand_in(const std::filesystem::path& file, std::uint32_t major, bool on_stdout = false);

// The bytes of the stand-in server jar and Forge installer jar that such a java runs.
std::string stand_in_server_jar();
std::string stand_in_forge_installer_jar();

std::string read_file(const std::filesystem::path& file);
// Polls `done` until it holds or `limit` has passed: far beyond what the steps awaited take
// on a loaded machine (a JVM's start takes several seconds there).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(120));
void write_file(const std::filesystem::path& file, const std::string& text);

// A JDK archive as the vendor ships it: one folder holding bin/java.exe (a stand-in of
// `major`), padded to `size` bytes or more with stored random bytes.
std::string make_jdk_zip(std::uint32_t major, std::size_t size);
std::string sha256_hex(const std::string& bytes);
std::string sha1_hex(const std::string& bytes);

class MinecraftTest : public ::testing::Test {
 protected:
  MinecraftTest();
  ~MinecraftTest() override;

  // A stand-in powershell that performs Expand-Archive (with unzip where there is one).
  void install_powershell();
  // Serves a JDK of `major` through the vendor's asset record and returns its bytes.
  std::string serve_jdk(std::uint32_t major, std::size_t size = 1100000);
  std::string jdk_package_path(std::uint32_t major) const { return "/jdk/OpenJDK" + std::to_string(major) + ".zip"; }

  std::filesystem::path server_folder(const std::string& name);
  // The version manifest naming `version`, its record, and the server jar it names (served
  // at /v1/objects/0123/server.jar) with that SHA-1.
  void serve_vanilla(const std::string& version, const std::string& jar, const std::string& sha1);

  FakeServices services_;
  TempRoot root_;
  FakePrograms programs_;
  TempDir machine_;  // where tests put "installed" runtimes

 private:
  std::map<std::string, std::optional<std::string>> saved_env_;
};

}  // namespace zelvin::mctest
