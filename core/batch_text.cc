#include "core/batch_text.h"

namespace zelvin::core {
namespace {

// A control character would end the line (CR, LF) or confuse the reader; a space is inert.
bool breaks_line(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }

}  // namespace

std::string batch_bare(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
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
