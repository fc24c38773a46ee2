/*
 * Runs the HTTPS server inside the test process, on a thread that start() launches and stop()
 * joins. The constructor writes both CA files, so their paths are usable before start(), while the
 * port is known only after it.
 */
#include <chrono>
#include <stdexcept>

#include "tests/support/test_certificates.h"
#include "tests/support/tls_test_server.h"

namespace zelvin::testkit {

struct TlsTestServer::Tls {
  TestCertificates certs = TestCertificates::make();
};

TlsTestServer::TlsTestServer()
    : ca_file_(dir_.path() / "test-ca.pem"),
      other_ca_file_(dir_.path() / "other-ca.pem"),
      tls_(std::make_unique<Tls>()),
      host_("127.0.0.1") {
  tls_->certs.write_ca_pem(ca_file_);
  TestCertificates::make().write_ca_pem(other_ca_file_);
  auto server = std::make_unique<httplib::SSLServer>(tls_->certs.server_cert.get(), tls_->certs.server_key.get());
  if (!server->is_valid()) throw std::runtime_error("TLS test server: invalid TLS set-up");
  server_ = std::move(server);
}

TlsTestServer::~TlsTestServer() { stop(); }

void TlsTestServer::start() {
  if (keep_connections_) {
    server_->set_keep_alive_max_count(100);
    server_->set_keep_alive_timeout(60);
  }
  // Binding on the caller's thread sets port_ and lets a failure throw before any thread exists.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TLS test server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("TLS test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TlsTestServer::stop() {
  // Set before the join, which waits for running handlers: one that loops until stopping() would
  // otherwise block it.
  stopping_ = true;
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

}  // namespace zelvin::testkit
