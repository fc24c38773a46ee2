#include "core/batch_text.h"

#include "core/environment.h"
#include "platform/text.h"

namespace zelvin::core {
namespace {

// A control character would end the line (CR, LF) or confuse the reader; a space is inert.
bool breaks_line(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }

// The length of the UTF-8 sequence that starts with this byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string batch_bare(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
    const std::string_view character = text.substr(i, length);
    i += character.size();
    if (character.size() > 1 || static_cast<unsigned char>(character[0]) >= 0x80) {
      out += batch_file_holds(character) ? std::string(character) : std::string("?");
      continue;
    }
    const char c = character[0];
    switch (c) {
      case '&': case '|': case '<': case '>': case '^': case '(': case ')': case '"':
        out += '^';
        out += c;
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += breaks_line(c) ? ' ' : c;
    }
  }
  return out;
}

bool batch_file_holds(std::string_view utf8) {
  if (const auto& check = environment().batch_text_check) return check(utf8);
  return platform::batch_file_bytes(utf8).has_value();
}

std::optional<std::string> batch_unreadable_character(std::string_view utf8) {
  if (batch_file_holds(utf8)) return std::nullopt;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::string_view character = utf8.substr(i, sequence_length(static_cast<unsigned char>(utf8[i])));
    if (!batch_file_holds(character)) return std::string(character);
    i += character.size();
  }
  return std::string(utf8);  // no character alone, only the whole (not UTF-8)
}

std::string batch_unreadable_text(const std::string& what, const std::string& character) {
  constexpr const char* unreadable = "un caractère que l'invite de commandes (cmd) de ce PC ne sait pas lire dans start.bat.";
  if (character.empty()) return what + " contient " + unreadable;
  return what + " contient « " + character + " », " + unreadable;
}

Result<std::string> batch_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') return fail(BATCH_QUOTE_REFUSED);
    if (c == '%') {
      out += "%%";
    } else {
      out += breaks_line(c) ? ' ' : c;
    }
  }
  out += '"';
  return out;
}

}  // namespace zelvin::core
