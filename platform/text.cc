#include "platform/text.h"

#include <array>
#include <utility>

#include "platform/oem_text.h"

namespace zelvin::platform {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one; `valid_prefix`
// then receives how many bytes form the longest prefix that could still have begun a
// well-formed sequence (at least 1): that prefix becomes one U+FFFD.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& valid_prefix) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid_prefix = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    valid_prefix = k + 1;
  }
  return need;
}

// The code points with the Unicode White_Space property, encoded.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::size_t space_suffix(std::string_view s) {
  for (auto ws : WHITE_SPACE) {
    if (s.ends_with(ws)) return ws.size();
  }
  return 0;
}

// The code point of the well-formed sequence of `n` bytes at `i`.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  if (n == 1) return byte(0);
  char32_t cp = byte(0) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(k) & 0x3F);
  return cp;
}

// General category Cf, Unicode 15.1, as ranges of code points.
constexpr std::array<std::pair<char32_t, char32_t>, 21> FORMAT_CHARACTERS = {{
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

bool is_format_character(char32_t cp) {
  for (const auto& [first, last] : FORMAT_CHARACTERS) {
    if (cp >= first && cp <= last) return true;
  }
  return false;
}

}  // namespace

std::size_t unicode_space_length(std::string_view text) {
  for (auto ws : WHITE_SPACE) {
    if (text.starts_with(ws)) return ws.size();
  }
  return 0;
}

bool has_format_character(std::string_view text) {
  std::size_t prefix;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_at(text, i, prefix);
    if (n == 0) {
      i += prefix;
      continue;
    }
    if (is_format_character(code_point_at(text, i, n))) return true;
    i += n;
  }
  return false;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t prefix;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_at(bytes, i, prefix);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string decode_program_output(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  if (auto text = oem_code_page_text(bytes)) return *text;
  return decode_utf8_lossy(bytes);
}

std::optional<std::string> batch_file_bytes(std::string_view utf8) { return oem_code_page_bytes(utf8); }

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t prefix;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_at(bytes, i, prefix);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += prefix;
    }
  }
  return out;
}

std::string_view trim_unicode_end(std::string_view text) {
  while (std::size_t n = space_suffix(text)) text.remove_suffix(n);
  return text;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Back over the continuation bytes of a character that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
  while (std::size_t n = unicode_space_length(text)) text.remove_prefix(n);
  return trim_unicode_end(text);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = unicode_space_length(text.substr(i))) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace zelvin::platform
