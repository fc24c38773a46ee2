#include "tunnel/agent_secret.h"

#include "core/file_io.h"
#include "platform/text.h"
#include "tunnel/agent_paths.h"
#include "tunnel/agent_text.h"

namespace zelvin::tunnel {

std::optional<std::string> secret_in_text(std::string_view text) {
  for (const std::string_view raw : platform::split_lines(text)) {
    const std::string_view line = platform::trim_unicode(raw);
    if (!line.starts_with("secret_key") && !line.starts_with("agent_secret")) continue;
    if (line.find('=') == std::string_view::npos) continue;
    std::string value = assigned_value(line);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::string> read_agent_secret() {
  for (const auto& file : secret_candidate_files()) {
    const core::FileText read = core::read_file_text(file);
    if (read.outcome != core::FileText::Outcome::Read || !platform::is_valid_utf8(read.text)) continue;
    if (auto secret = secret_in_text(read.text)) return secret;
  }
  return std::nullopt;
}

bool is_sendable_secret(std::string_view secret) {
  if (secret.empty()) return false;
  for (const char c : secret) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace zelvin::tunnel
