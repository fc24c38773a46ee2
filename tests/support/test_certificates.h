#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zelvin::testkit {

// A test certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made afresh with OpenSSL (EC P-256, valid for a day).
struct TestCertificates {
  struct Free {
    void operator()(X509* cert) const { X509_free(cert); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<X509, Free> ca_cert;
  std::unique_ptr<EVP_PKEY, Free> ca_key;
  std::unique_ptr<X509, Free> server_cert;
  std::unique_ptr<EVP_PKEY, Free> server_key;

  static TestCertificates make();
  // Writes the CA certificate as PEM: the bundle a client needs to trust the server.
  void write_ca_pem(const std::filesystem::path& file) const;
  std::string ca_pem() const;
};

}  // namespace zelvin::testkit
