#pragma once
// A running SHA-1 or SHA-256 on the system's library (OpenSSL; BCrypt on Windows).
// Private to file_digest.

#include <memory>
#include <string>

#include "minecraft/file_digest.h"
#include "platform/result.h"

namespace zelvin::minecraft {

class DigestEngine {
 public:
  static Result<DigestEngine> make(Digest kind);
  DigestEngine(DigestEngine&&) noexcept;
  DigestEngine& operator=(DigestEngine&&) noexcept;
  ~DigestEngine();

  bool update(const unsigned char* data, std::size_t size);
  // The digest's bytes; nothing more may be added afterwards.
  Result<std::string> finish();

  struct State;

 private:
  explicit DigestEngine(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zelvin::minecraft
