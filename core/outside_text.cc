#include "core/outside_text.h"

#include "platform/text.h"

namespace zelvin::core {

namespace {

// Where the authority that starts at `from` ends: at the path, query or fragment, or at a
// blank. Tabs and line breaks don't end it: browsers drop them from a link.
std::size_t authority_end(std::string_view text, std::size_t from) {
  const std::size_t end = text.find_first_of("/?#\\ ", from);
  return end == std::string_view::npos ? text.size() : end;
}

std::string without_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", done)) {
    const std::size_t start = mark + 3;
    const std::size_t end = authority_end(text, start);
    const std::size_t at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(done, start - done));
    done = at == std::string_view::npos ? start : start + at + 1;
  }
  out.append(text.substr(done));
  return out;
}

// U+0080-U+009F, encoded C2 80 to C2 9F.
bool is_c1_control(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::string controls_as_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else if (is_c1_control(text, i)) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string capped_text(std::string_view text, std::size_t max_chars) {
  if (!platform::is_valid_utf8(text)) return capped_text(platform::decode_utf8_lossy(text), max_chars);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (starts_character(text[i]) && chars++ == max_chars) return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

// A control character and the space that replaces it count as one character each: the cut
// comes first, so that only what is kept is gone through.
std::string quoted_text(std::string_view text) {
  return controls_as_spaces(capped_text(without_credentials(text), QUOTED_TEXT_CHARS));
}

}  // namespace zelvin::core
