#include "minecraft/file_digest.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/file_io.h"
#include "minecraft/digest_engine.h"
#include "platform/open_file.h"

namespace zelvin::minecraft {

Result<std::string> file_digest(const std::filesystem::path& file, Digest kind) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_file(file, "rb"), &std::fclose);
  if (!in) return fail(core::errno_text(errno));
  Result<DigestEngine> engine = DigestEngine::make(kind);
  if (!engine) return fail(engine.error());
  unsigned char buffer[64 * 1024];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    if (!engine->update(buffer, got)) return fail("digest indisponible");
  }
  if (std::ferror(in.get())) return fail(core::errno_text(errno));
  Result<std::string> digest = engine->finish();
  if (!digest) return fail(digest.error());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : *digest) {
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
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
