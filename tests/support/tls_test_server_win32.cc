// Windows: cpp-httplib here has no TLS (no OpenSSL for this build), so the handlers run
// on a plain HTTP server on 127.0.0.1, and the host-built TLS relay (ZELVIN_TLS_RELAY,
// which wine runs as it runs a Windows program) holds the test certificate and forwards
// each connection to it. The relay reports its port and its CAs with a POST to the server.

// httplib.h brings winsock2.h, which must come before windows.h.
#include "tests/support/tls_test_server.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

namespace zelvin::testkit {

struct TlsTestServer::Tls {
  std::mutex mutex;
  std::condition_variable reported;
  std::optional<std::string> report;  // "PORT\n", the CA as PEM, then another CA as PEM
};

TlsTestServer::TlsTestServer()
    : ca_file_(dir_.path() / "test-ca.pem"),
      other_ca_file_(dir_.path() / "other-ca.pem"),
      tls_(std::make_unique<Tls>()),
      server_(std::make_unique<httplib::Server>()),
      host_("localhost") {}

TlsTestServer::~TlsTestServer() { stop(); }

namespace {

std::wstring widen(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

void TlsTestServer::start() {
  Tls& tls = *tls_;
  server_->Post("/tls-relay-ready", [&tls](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(tls.mutex);
      tls.report = req.body;
    }
    tls.reported.notify_all();
    res.set_content("ok", "text/plain");
  });
  // The relay asks for this now and then, and ends once another server answers its port.
  std::random_device random;
  const std::string token = std::to_string(random()) + "-" + std::to_string(random()) + "-" +
                            std::to_string(::GetCurrentProcessId());
  // Before the routes, so that a fixture's catch-all handler neither answers nor counts it.
  server_->set_pre_routing_handler([token](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/tls-relay-alive") return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(token, "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Every answer closes its connection ("Connection: close"). A kept connection would end
  // once idle past the server's limit, and the relay can only pass that end on after it
  // happened: a request that WinHTTP sends on it meanwhile gets no answer, and wine's
  // WinHTTP doesn't send it again (error 12152). A server that keeps its connections
  // gives them an idle limit that no test's next request comes near.
  if (keep_connections_) {
    server_->set_keep_alive_max_count(100);
    server_->set_keep_alive_timeout(60);
  } else {
    server_->set_keep_alive_max_count(1);
  }
  const int backend = server_->bind_to_any_port("127.0.0.1");
  if (backend <= 0) throw std::runtime_error("TLS test server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("TLS test server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::wstring program = widen(ZELVIN_TLS_RELAY);
  std::wstring line = L"\"" + program + L"\" " + std::to_wstring(backend) + L" " + widen(token);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
    throw std::runtime_error("TLS test server: the relay " + std::string(ZELVIN_TLS_RELAY) + " did not start (" +
                             std::to_string(::GetLastError()) + ")");
  }
  // For a Linux program wine answers success without setting the handles: what `info`
  // holds then is whatever was on wine's stack, often the number of a live handle of this
  // process (a socket, a pipe, a thread). Closing or ending it would hit that object, so
  // nothing here touches them; the relay ends by itself once the server is gone.

  std::unique_lock lock(tls.mutex);
  if (!tls.reported.wait_for(lock, std::chrono::seconds(30), [&] { return tls.report.has_value(); })) {
    throw std::runtime_error("TLS test server: the relay did not report");
  }
  const std::size_t newline = tls.report->find('\n');
  const std::size_t other = tls.report->find("-----BEGIN CERTIFICATE-----", tls.report->find("-----END CERTIFICATE-----"));
  if (newline == std::string::npos || other == std::string::npos) throw std::runtime_error("TLS test server: bad relay report");
  port_ = std::stoi(tls.report->substr(0, newline));
  std::ofstream(ca_file_, std::ios::binary | std::ios::trunc) << tls.report->substr(newline + 1, other - newline - 1);
  std::ofstream(other_ca_file_, std::ios::binary | std::ios::trunc) << tls.report->substr(other);
}

void TlsTestServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
  // The relay sees within half a second that its server is gone, and ends.
}

}  // namespace zelvin::testkit
