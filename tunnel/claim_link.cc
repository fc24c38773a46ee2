#include "tunnel/claim_link.h"

#include <algorithm>

#include "platform/text.h"
#include "tunnel/agent_text.h"

namespace zelvin::tunnel {
namespace {

constexpr std::string_view CLAIM_HOST = "playit.gg";
constexpr std::string_view CLAIM_PATHS[] = {"/claim/", "/c/"};
constexpr std::string_view HTTPS = "https://";
// What may wrap a word (quotes, brackets), and what may follow an address in a sentence:
// "(see https://playit.gg/claim/ab12)." holds the address https://playit.gg/claim/ab12.
constexpr std::string_view AROUND = "\"'()[]{}";
constexpr std::string_view AFTER = "\"')]}.,;:";

// Letters, digits and the few marks a claim address uses: no quote, bracket, backslash or
// anything a handler could read as more than an address.
bool is_address_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~/?=&%#+").find(c) != std::string_view::npos;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A word such as "link:https://playit.gg/claim/..." is the address after its label.
std::string_view without_label(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == 0 || colon == std::string_view::npos) return word;
  const std::string_view label = word.substr(0, colon);
  const std::string_view after = word.substr(colon + 1);
  if (!std::all_of(label.begin(), label.end(), is_letter) || !after.starts_with(HTTPS)) return word;
  return after;
}

std::string_view address_part(std::string_view word) {
  word = strip_ends(word, AROUND);
  while (!word.empty() && AFTER.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  return word;
}

std::optional<std::string> claim_link_of_word(std::string_view word) {
  std::string_view rest = without_label(address_part(word));
  if (rest.starts_with(HTTPS)) rest.remove_prefix(HTTPS.size());
  if (HTTPS.size() + rest.size() > MAX_CLAIM_LINK) return std::nullopt;
  // The host must come first and end where the path begins: "playit.gg.evil.example",
  // "playit.gg@evil.example" and "playit.gg:8080" are other addresses.
  if (!rest.starts_with(CLAIM_HOST)) return std::nullopt;
  const std::string_view path = rest.substr(CLAIM_HOST.size());
  bool claim_path = false;
  for (const std::string_view prefix : CLAIM_PATHS) {
    claim_path = claim_path || (path.starts_with(prefix) && path.size() > prefix.size());
  }
  if (!claim_path) return std::nullopt;
  for (const char c : path) {
    if (!is_address_char(c)) return std::nullopt;
  }
  return std::string(HTTPS) + std::string(rest);
}

}  // namespace

std::optional<std::string> claim_text_in_line(std::string_view line) {
  if (line.find(CLAIM_HOST) == std::string_view::npos) return std::nullopt;
  for (const std::string_view word : platform::split_unicode_space(line)) {
    if (auto link = claim_link_of_word(word)) return link;
  }
  return std::nullopt;
}

std::string clean_claim_link(std::string_view text) {
  if (text.starts_with("https://") || text.starts_with("http://")) return std::string(text);
  if (const std::size_t at = text.find("https://"); at != std::string_view::npos) {
    const std::vector<std::string_view> words = platform::split_unicode_space(text.substr(at));
    return words.empty() ? std::string() : std::string(words.front());
  }
  return "https://" + std::string(platform::trim_unicode(text));
}

bool is_openable_link(std::string_view link) {
  if (!link.starts_with("https://") || link.size() == 8) return false;
  for (const char c : link) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return platform::split_unicode_space(link).size() == 1;
}

}  // namespace zelvin::tunnel
