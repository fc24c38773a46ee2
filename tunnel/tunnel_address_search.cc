#include "tunnel/tunnel_address_search.h"

#include <charconv>
#include <string_view>

#include "tunnel/address_form.h"
#include "tunnel/agent_text.h"

namespace zelvin::tunnel {
namespace {

std::optional<std::string> address_in_string(const std::string& text) {
  if (!is_tunnel_address(text)) return std::nullopt;
  if (carries_tunnel_suffix(text)) return text;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string_view host = std::string_view(text).substr(0, colon);
  const std::string_view port_text = std::string_view(text).substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc() || end != port_text.data() + port_text.size() || port_text.empty()) return std::nullopt;
  if (port < 1000 || port > 65535) return std::nullopt;
  if (host.starts_with("127.") || host.starts_with("0.0.0.0")) return std::nullopt;
  return text;
}

std::optional<std::string> search(const json& value, int depth) {
  if (value.is_string()) return address_in_string(value.get_ref<const std::string&>());
  if (depth >= ADDRESS_SEARCH_DEPTH) return std::nullopt;
  if (value.is_array()) {
    for (const json& element : value) {
      if (auto hit = search(element, depth + 1)) return hit;
    }
    return std::nullopt;
  }
  if (value.is_object()) {
    for (const char* key : {"domain", "address", "tunnel_address", "assigned_domain", "host", "tunnel_ip",
                            "connect_address", "alloc_address"}) {
      const auto it = value.find(key);
      if (it == value.end()) continue;
      if (auto hit = search(*it, depth + 1)) return hit;
    }
    for (const auto& [key, element] : value.items()) {
      if (auto hit = search(element, depth + 1)) return hit;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_tunnel_address(const json& value) { return search(value, 0); }

}  // namespace zelvin::tunnel
