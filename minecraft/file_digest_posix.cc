// DigestEngine on OpenSSL.

#include <openssl/evp.h>

#include "minecraft/digest_engine.h"

namespace zelvin::minecraft {

struct DigestEngine::State {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

DigestEngine::DigestEngine(std::unique_ptr<State> state) : state_(std::move(state)) {}
DigestEngine::DigestEngine(DigestEngine&&) noexcept = default;
DigestEngine& DigestEngine::operator=(DigestEngine&&) noexcept = default;
DigestEngine::~DigestEngine() = default;

Result<DigestEngine> DigestEngine::make(Digest kind) {
  auto state = std::make_unique<State>();
  const EVP_MD* md = kind == Digest::Sha1 ? EVP_sha1() : EVP_sha256();
  if (!state->ctx || EVP_DigestInit_ex(state->ctx.get(), md, nullptr) != 1) return fail("digest indisponible");
  return DigestEngine(std::move(state));
}

bool DigestEngine::update(const unsigned char* data, std::size_t size) {
  return EVP_DigestUpdate(state_->ctx.get(), data, size) == 1;
}

Result<std::string> DigestEngine::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), digest, &size) != 1) return fail("digest indisponible");
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace zelvin::minecraft
