#include "core/outside_text.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text.h"

namespace zelvin::core {

namespace {

// Where the authority that starts at `from` ends: at the path, query or fragment, or at a
// blank. Tabs and line breaks don't end it: browsers drop them from a link.
std::size_t authority_end(std::string_view text, std::size_t from) {
  const std::size_t end = text.find_first_of("/?#\\ ", from);
  return end == std::string_view::npos ? text.size() : end;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Finds the user part ("user:password@") of each link in one text, from its start on.
// For http, https, ws, wss and ftp the part runs from past every '/' and '\\' after the
// scheme to the last '@' before the path, query or fragment, blanks included, as URL
// parsers read those links; for other schemes, from past "://" to the last '@' before the
// path, query, fragment or a blank.
class UserParts {
 public:
  explicit UserParts(std::string_view text) : text_(text) {}

  // Where the user part of the link whose scheme ends at the ':' at `colon` begins and
  // ends (its '@' included), the scheme being looked for from `from` on; nothing when
  // there is none.
  std::optional<std::pair<std::size_t, std::size_t>> after(std::size_t from, std::size_t colon) {
    std::size_t start = colon + 1;
    std::size_t at = std::string_view::npos;
    if (ends_special_scheme(from, colon)) {
      while (start < text_.size() && (text_[start] == '/' || text_[start] == '\\')) ++start;
      at = last_at_before_special_end(start);
    } else if (text_.substr(colon, 3) == "://") {
      start = colon + 3;
      at = text_.substr(start, authority_end(text_, start) - start).rfind('@');
      if (at != std::string_view::npos) at += start;
    }
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{start, at + 1};
  }

 private:
  bool ends_special_scheme(std::size_t from, std::size_t colon) const {
    std::size_t start = colon;
    while (start > from && is_scheme_char(text_[start - 1])) --start;
    const std::string_view scheme = text_.substr(start, colon - start);
    for (const std::string_view special : {"http", "https", "ws", "wss", "ftp"}) {
      if (platform::equals_ignoring_ascii_case(scheme, special)) return true;
    }
    return false;
  }

  // The last '@' from `start` up to the next path, query or fragment. The end found and
  // the last '@' before it hold for every later start before that end, so that a text of
  // many schemes without a path is gone through once.
  std::size_t last_at_before_special_end(std::size_t start) {
    if (start > special_end_) {
      special_end_ = std::min(text_.find_first_of("/?#\\", start), text_.size());
      const std::size_t at = text_.substr(start, special_end_ - start).rfind('@');
      last_at_ = at == std::string_view::npos ? at : start + at;
    }
    return last_at_ != std::string_view::npos && last_at_ >= start ? last_at_ : std::string_view::npos;
  }

  std::string_view text_;
  std::size_t special_end_ = 0;
  std::size_t last_at_ = std::string_view::npos;
};

std::string without_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  UserParts parts(text);
  std::size_t done = 0;
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    const auto part = parts.after(done, colon);
    if (!part) continue;
    out.append(text.substr(done, part->first - done));
    done = part->second;
    colon = done - 1;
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
