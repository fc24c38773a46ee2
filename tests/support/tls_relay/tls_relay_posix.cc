// tls_relay BACKEND_PORT: a TLS server on 127.0.0.1 (and ::1) at a free port, with a
// certificate for localhost from a test CA made at start, that forwards every connection
// to the plain HTTP server on 127.0.0.1:BACKEND_PORT. It tells that server its port and
// the CA (POST /tls-relay-ready, body "PORT\n", the CA as PEM, then another test CA, which
// vouches for nothing, as PEM), and ends by itself
// once the server no longer accepts connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_certificates.h"

namespace {

using zelvin::testkit::TestCertificates;

int connect_backend(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One client: TLS on `client`, plain bytes to and from the backend, until either side ends.
// The backend connection opens with the request's first bytes, not with the handshake: the
// server drops a connection that stays idle past its keep-alive limit, and a client may take
// that long between its handshake and its request.
void relay(SSL_CTX* ctx, int client, int backend_port) {
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, client);
  int backend = -1;
  if (SSL_accept(ssl) == 1) {
    char buffer[64 * 1024];
    bool client_open = true;
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
      const nfds_t polled = (client_open ? 1 : 0) + (backend >= 0 ? 1 : 0);
      if (polled == 0) break;
      if (SSL_pending(ssl) == 0 && ::poll(client_open ? fds : fds + 1, polled, -1) < 0) break;
      const bool from_client = client_open && (SSL_pending(ssl) > 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)));
      const bool from_backend = backend >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR));
      if (from_client) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) {
          client_open = false;
          if (backend >= 0) ::shutdown(backend, SHUT_WR);
        } else if (backend < 0 && (backend = connect_backend(backend_port)) < 0) {
          break;
        } else if (!send_all(backend, buffer, static_cast<std::size_t>(n))) {
          break;
        }
      }
      if (from_backend) {
        const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
        if (n <= 0) {
          SSL_shutdown(ssl);
          break;
        }
        if (SSL_write(ssl, buffer, static_cast<int>(n)) <= 0) break;
      }
    }
  }
  if (backend >= 0) ::close(backend);
  SSL_free(ssl);
  ::close(client);
}

// True when both halves of the certificate's ECDSA signature are 32 bytes long with the
// top bit clear: wine's certificate check now and then refuses a valid signature whose
// halves are shorter or padded.
bool plain_signature(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* der = signature->data;
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &der, signature->length);
  if (!sig) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig, &r, &s);
  const bool plain = BN_num_bits(r) > 248 && BN_num_bits(r) < 256 && BN_num_bits(s) > 248 && BN_num_bits(s) < 256;
  ECDSA_SIG_free(sig);
  return plain;
}

TestCertificates wine_friendly_certificates() {
  for (;;) {
    TestCertificates certs = TestCertificates::make();
    if (plain_signature(certs.ca_cert.get()) && plain_signature(certs.server_cert.get())) return certs;
  }
}

int listen_on(int family, int port) {
  const int fd = ::socket(family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool bound = false;
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  } else {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (!bound || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int bound_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

// Sends one request to the test's server and answers its whole reply ("" when it can't be
// reached).
std::string exchange(int backend_port, const std::string& request) {
  const int fd = connect_backend(backend_port);
  if (fd < 0) return "";
  std::string reply;
  if (send_all(fd, request.data(), request.size())) {
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

bool report(int backend_port, int port, const std::string& pems) {
  const std::string body = std::to_string(port) + "\n" + pems;
  return !exchange(backend_port, "POST /tls-relay-ready HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                 "Content-Type: text/plain\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body)
              .empty();
}

// True while the server on the backend port is still the test's own: once the test ends,
// another test's server can take its port number.
bool backend_is_ours(int backend_port, const std::string& token) {
  const std::string reply =
      exchange(backend_port, "GET /tls-relay-alive HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return reply.size() >= token.size() && reply.compare(reply.size() - token.size(), token.size(), token) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tls_relay BACKEND_PORT TOKEN\n");
    return 2;
  }
  const int backend_port = std::atoi(argv[1]);
  const std::string token = argv[2];
  // A client that leaves before the whole answer came must not end the relay.
  std::signal(SIGPIPE, SIG_IGN);
  const TestCertificates certs = wine_friendly_certificates();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate(ctx, certs.server_cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, certs.server_key.get()) != 1) {
    std::fprintf(stderr, "tls_relay: TLS set-up failed\n");
    return 1;
  }
  std::vector<int> listeners;
  const int v4 = listen_on(AF_INET, 0);
  if (v4 < 0) return 1;
  const int port = bound_port(v4);
  listeners.push_back(v4);
  if (const int v6 = listen_on(AF_INET6, port); v6 >= 0) listeners.push_back(v6);
  if (!report(backend_port, port, certs.ca_pem() + TestCertificates::make().ca_pem())) return 1;

  // Ends once the test's server is gone, and in any case after an hour.
  std::thread([backend_port, token] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::hours(1);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!backend_is_ours(backend_port, token) || std::chrono::steady_clock::now() > end) std::_Exit(0);
    }
  }).detach();

  std::vector<pollfd> fds;
  for (const int fd : listeners) fds.push_back({fd, POLLIN, 0});
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      const int client = ::accept(p.fd, nullptr, nullptr);
      if (client >= 0) std::thread(relay, ctx, client, backend_port).detach();
    }
  }
}
