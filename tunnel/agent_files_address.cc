#include "tunnel/agent_files_address.h"

#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/json_text.h"
#include "platform/text.h"
#include "tunnel/address_form.h"
#include "tunnel/agent_paths.h"
#include "tunnel/agent_text.h"
#include "tunnel/tunnel_address_search.h"

namespace zelvin::tunnel {
namespace fs = std::filesystem;

std::optional<std::string> address_in_file_line(std::string_view raw) {
  const std::string_view line = platform::trim_unicode(raw);
  if (line.starts_with('#') || line.starts_with("//")) return std::nullopt;
  if (carries_tunnel_suffix(line)) {
    // The cut at ':' drops a port after the host name.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && std::string_view(" \"',:=").find(line[i]) == std::string_view::npos) continue;
      const std::string_view piece = platform::trim_unicode(line.substr(start, i - start));
      if (carries_tunnel_suffix(piece) && piece.find('.') != std::string_view::npos && is_tunnel_address(piece)) {
        return std::string(piece);
      }
      start = i + 1;
    }
  }
  if ((line.starts_with("assigned_domain") || line.starts_with("domain")) && line.find('=') != std::string_view::npos) {
    std::string value = assigned_value(line);
    if (value.find('.') != std::string::npos && !value.starts_with("127.") && is_tunnel_address(value)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> address_in_file_text(std::string_view text, bool is_json) {
  for (const std::string_view line : platform::split_lines(text)) {
    if (auto hit = address_in_file_line(line)) return hit;
  }
  if (!is_json) return std::nullopt;
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return find_tunnel_address(parsed);
}

std::optional<std::string> tunnel_address_from_agent_files() {
  for (const fs::path& folder : agent_data_folders()) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::directory_entry& entry = *it;
      const fs::path extension = entry.path().extension();
      const bool is_json = extension == ".json";
      if (!is_json && extension != ".toml") continue;
      const core::FileText read = core::read_file_text(entry.path());
      if (read.outcome != core::FileText::Outcome::Read || !platform::is_valid_utf8(read.text)) continue;
      if (auto hit = address_in_file_text(read.text, is_json)) return hit;
    }
  }
  return std::nullopt;
}

}  // namespace zelvin::tunnel
