#include "tests/support/tls_test_server.h"

#include <chrono>
#include <stdexcept>

namespace zelvin::testkit {

TlsTestServer::TlsTestServer() : certs_(TestCertificates::make()), ca_file_(dir_.path() / "test-ca.pem") {
  certs_.write_ca_pem(ca_file_);
  server_ = std::make_unique<httplib::SSLServer>(certs_.server_cert.get(), certs_.server_key.get());
  if (!server_->is_valid()) throw std::runtime_error("TLS test server: invalid TLS set-up");
}

TlsTestServer::~TlsTestServer() { stop(); }

void TlsTestServer::start() {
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
  stopping_ = true;
  // False before start() and after an earlier stop(), so a repeated stop() does nothing here.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

}  // namespace zelvin::testkit
