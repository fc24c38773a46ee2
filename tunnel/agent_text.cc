#include "tunnel/agent_text.h"

#include "platform/text.h"

namespace zelvin::tunnel {

std::string_view strip_ends(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string assigned_value(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = platform::trim_unicode(line.substr(equals + 1));
  value = strip_ends(value, "\"");
  value = strip_ends(value, "'");
  return std::string(value);
}

bool carries_tunnel_suffix(std::string_view text) {
  // The domains under which the service publishes tunnels: Minecraft tunnels under
  // joinmc.link, every other kind under ply.gg.
  return text.find("joinmc.link") != std::string_view::npos || text.find("ply.gg") != std::string_view::npos;
}

}  // namespace zelvin::tunnel
