// DigestEngine on the system's BCrypt.

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "minecraft/digest_engine.h"

namespace zelvin::minecraft {

namespace {

std::string status_text(NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  return std::string("digest indisponible (BCrypt ") + code + ")";
}

}  // namespace

struct DigestEngine::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD size = 0;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

DigestEngine::DigestEngine(std::unique_ptr<State> state) : state_(std::move(state)) {}
DigestEngine::DigestEngine(DigestEngine&&) noexcept = default;
DigestEngine& DigestEngine::operator=(DigestEngine&&) noexcept = default;
DigestEngine::~DigestEngine() = default;

Result<DigestEngine> DigestEngine::make(Digest kind) {
  auto state = std::make_unique<State>();
  const wchar_t* name = kind == Digest::Sha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
  NTSTATUS status = ::BCryptOpenAlgorithmProvider(&state->algorithm, name, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(status_text(status));
  DWORD written = 0;
  status = ::BCryptGetProperty(state->algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&state->size),
                               sizeof state->size, &written, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(status_text(status));
  // The hash object's memory is left to BCrypt (Windows 7 and later).
  status = ::BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(status_text(status));
  return DigestEngine(std::move(state));
}

bool DigestEngine::update(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(data), part, 0))) return false;
    data += part;
    size -= part;
  }
  return true;
}

Result<std::string> DigestEngine::finish() {
  std::string digest(state_->size, '\0');
  const NTSTATUS status =
      ::BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->size, 0);
  if (!BCRYPT_SUCCESS(status)) return fail(status_text(status));
  return digest;
}

}  // namespace zelvin::minecraft
