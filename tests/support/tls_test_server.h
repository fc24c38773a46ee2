#pragma once
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

namespace zelvin::testkit {

// An HTTPS server on 127.0.0.1 at a free port, with a certificate from a test CA made at
// start. Add handlers on server() before start(); put ca_bundle() in Environment::ca_bundle.
class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();  // stops the server (stopping() turns true first)
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Binds and serves on a thread of its own; returns once connections are accepted.
  void start();
  void stop();

  // "https://127.0.0.1:PORT", without a trailing solidus.
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  const std::filesystem::path& ca_bundle() const { return ca_file_; }
  // True once the server is being stopped: long-running handlers end when they see it.
  bool stopping() const { return stopping_.load(); }

 private:
  TempDir dir_;
  TestCertificates certs_;
  std::filesystem::path ca_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

}  // namespace zelvin::testkit
