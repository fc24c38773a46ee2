#pragma once
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace zelvin::testkit {

// An HTTPS server on the loopback interface at a free port, with a certificate from a
// test CA made at start. Add handlers on server() before start(); put ca_bundle() in
// Environment::ca_bundle.
// Windows (under wine): server() is a plain HTTP server in this process, and a TLS relay
// built for the host, started beside it, holds the certificate and forwards to it.
class TlsTestServer {
 public:
  TlsTestServer();
  ~TlsTestServer();  // stops the server (stopping() turns true first)
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  httplib::Server& server() { return *server_; }
  // Before start(): connections are kept for the next requests (up to 100 each), and not
  // closed for idling while a test runs (60 s). By default a server under wine closes each
  // connection after one answer.
  void keep_connections() { keep_connections_ = true; }
  // Binds and serves on a thread of its own; returns once connections are accepted.
  void start();
  void stop();

  // "https://127.0.0.1:PORT" ("https://localhost:PORT" on Windows, whose certificate
  // check matches names only), without a trailing solidus.
  std::string base_url() const { return "https://" + host_ + ":" + std::to_string(port_); }
  int port() const { return port_; }
  const std::filesystem::path& ca_bundle() const { return ca_file_; }
  // A bundle with another test CA only, which must not vouch for this server.
  const std::filesystem::path& other_ca_bundle() const { return other_ca_file_; }
  // True once the server is being stopped: long-running handlers end when they see it.
  bool stopping() const { return stopping_.load(); }

  struct Tls;  // what makes it HTTPS on this system

 private:
  TempDir dir_;
  std::filesystem::path ca_file_;
  std::filesystem::path other_ca_file_;
  std::unique_ptr<Tls> tls_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  bool keep_connections_ = false;
  std::string host_;
  int port_ = 0;
};

}  // namespace zelvin::testkit
