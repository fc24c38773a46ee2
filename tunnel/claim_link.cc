#include "tunnel/claim_link.h"

#include "platform/text.h"
#include "tunnel/agent_text.h"

namespace zelvin::tunnel {
namespace {

constexpr std::string_view CLAIM_PATTERNS[] = {"playit.gg/claim", "playit.gg/c/"};

}  // namespace

bool holds_claim_pattern(std::string_view text) {
  for (const std::string_view pattern : CLAIM_PATTERNS) {
    if (text.find(pattern) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> claim_text_in_line(std::string_view line) {
  if (!holds_claim_pattern(line)) return std::nullopt;
  for (const std::string_view word : platform::split_unicode_space(line)) {
    const std::string_view token = strip_ends(word, "\"'()");
    if (!holds_claim_pattern(token)) continue;
    if (token.starts_with("http")) return std::string(token);
    return "https://" + std::string(token);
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
