#include "drive/compose_values.h"

#include <cstdint>
#include <cstdio>

#include "platform/text.h"

namespace zelvin::drive {
namespace {

bool is_plain(std::string_view value) {
  for (char c : value) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// The code point that starts at `at` in valid UTF-8, and how many bytes it takes.
std::uint32_t code_point(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i])); };
  const std::uint32_t lead = byte(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = 4;
  return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

// Appends `text` for the inside of a YAML double-quoted scalar, '$' doubled for Compose.
bool append_quoted(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const std::uint32_t c = code_point(text, at, length);
    if (c < 0x20 || c == 0x7F) return false;
    char escape[16];
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '$') {
      out += "$$";
    } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
      // C1 controls, the Unicode line and paragraph separators, the byte-order mark and the
      // two non-characters are not kept as they are by every YAML reader.
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> compose_environment_item(std::string_view key, std::string_view value) {
  std::string item(key);
  item += '=';
  if (is_plain(value)) return item + std::string(value);
  if (!platform::is_valid_utf8(value)) return std::nullopt;

  std::string quoted = "\"";
  if (!append_quoted(quoted, item) || !append_quoted(quoted, value)) return std::nullopt;
  quoted += '"';
  return quoted;
}

}  // namespace zelvin::drive
