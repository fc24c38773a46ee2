#include "minecraft/file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/file_io.h"

namespace zelvin::minecraft {

Result<std::string> file_digest(const std::filesystem::path& file, Digest kind) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(core::open_file(file, "rb"), &std::fclose);
  if (!in) return fail(core::errno_text(errno));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), kind == Digest::Sha1 ? EVP_sha1() : EVP_sha256(), nullptr) != 1) {
    return fail("digest indisponible");
  }
  unsigned char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) EVP_DigestUpdate(ctx.get(), buffer, got);
  if (std::ferror(in.get())) return fail(core::errno_text(errno));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

bool file_matches(const std::filesystem::path& file, Digest kind, const std::string& expected_hex) {
  auto actual = file_digest(file, kind);
  if (!actual || actual->size() != expected_hex.size()) return false;
  for (std::size_t i = 0; i < expected_hex.size(); ++i) {
    char c = expected_hex[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (c != (*actual)[i]) return false;
  }
  return true;
}

}  // namespace zelvin::minecraft
