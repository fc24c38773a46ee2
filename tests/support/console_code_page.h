#pragma once
// A console code page for tests, the same on every system: what a Western European
// Windows console holds (code page 850 keeps Latin-1's letters, é and ß among them), and
// not œ, €, ’, — or an emoji. Tests put it in the environment's batch_text_check.

#include <string_view>

namespace zelvin::testkit {

inline bool western_console_holds(std::string_view utf8) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xC4) return false;  // leads a character from U+0100 on
  }
  return true;
}

}  // namespace zelvin::testkit
