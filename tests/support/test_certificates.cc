#include "tests/support/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace zelvin::testkit {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, value);
  check(X509_add_ext(cert, ext, -1) == 1, value);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, TestCertificates::Free> new_cert(EVP_PKEY* key, const char* common_name, long serial) {
  std::unique_ptr<X509, TestCertificates::Free> cert(X509_new());
  check(cert != nullptr, "X509_new");
  check(X509_set_version(cert.get(), 2) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) != nullptr, "notAfter");
  check(X509_set_pubkey(cert.get(), key) == 1, "pubkey");
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                                   -1, 0) == 1,
        "CN");
  return cert;
}

}  // namespace

TestCertificates TestCertificates::make() {
  TestCertificates c;
  c.ca_key.reset(EVP_EC_gen("P-256"));
  c.server_key.reset(EVP_EC_gen("P-256"));
  check(c.ca_key && c.server_key, "EVP_EC_gen");

  c.ca_cert = new_cert(c.ca_key.get(), "Zelvin Test CA", 1);
  X509* ca = c.ca_cert.get();
  check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  add_extension(ca, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(ca, c.ca_key.get(), EVP_sha256()) > 0, "sign CA");

  c.server_cert = new_cert(c.server_key.get(), "127.0.0.1", 2);
  X509* server = c.server_cert.get();
  check(X509_set_issuer_name(server, X509_get_subject_name(ca)) == 1, "issuer");
  add_extension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server, ca, NID_key_usage, "critical,digitalSignature");
  add_extension(server, ca, NID_ext_key_usage, "serverAuth");
  add_extension(server, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(server, ca, NID_subject_key_identifier, "hash");
  add_extension(server, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server, c.ca_key.get(), EVP_sha256()) > 0, "sign server");
  return c;
}

void TestCertificates::write_ca_pem(const std::filesystem::path& file) const {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  check(out != nullptr, "open CA file");
  const bool written = PEM_write_X509(out, ca_cert.get()) == 1;
  check(std::fclose(out) == 0 && written, "write CA file");
}

std::string TestCertificates::ca_pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  check(out != nullptr && PEM_write_bio_X509(out.get(), ca_cert.get()) == 1, "CA as PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace zelvin::testkit
