#include "tunnel/account_address.h"

#include "core/environment.h"
#include "core/http.h"
#include "core/record_fields.h"
#include "tunnel/address_form.h"
#include "tunnel/agent_secret.h"
#include "tunnel/service_urls.h"
#include "tunnel/tunnel_address_search.h"

namespace zelvin::tunnel {

std::optional<std::string> tunnel_display_address(const json& tunnel) {
  if (!tunnel.is_object()) return std::nullopt;
  if (const json* disabled = core::member(tunnel, "disabled"); disabled && !disabled->is_null()) return std::nullopt;
  const bool by_name = core::text_or(tunnel, "tunnel_type", "") == "minecraft-java";
  const json* port = core::member(tunnel, "port");
  const json* from_value = port ? core::member(*port, "from") : nullptr;
  const std::optional<std::uint64_t> from = from_value ? core::whole_number(*from_value) : std::nullopt;
  if (!by_name && !from) return std::nullopt;
  for (const char* key : {"custom_domain", "assigned_domain"}) {
    std::string address = core::text_or(tunnel, key, "");
    if (!by_name) address += ":" + std::to_string(*from);
    if (is_tunnel_address(address)) return address;
  }
  return std::nullopt;
}

std::optional<std::string> address_in_rundata_reply(const json& reply) {
  if (core::text_or(reply, "status", "") != "success") return std::nullopt;
  const json* data = core::member(reply, "data");
  const json* tunnels = data ? core::member(*data, "tunnels") : nullptr;
  if (!tunnels || !tunnels->is_array()) return std::nullopt;
  for (const json& tunnel : *tunnels) {
    if (auto address = tunnel_display_address(tunnel)) return address;
  }
  return find_tunnel_address(reply);
}

std::optional<std::string> account_tunnel_address() {
  std::optional<std::string> secret = read_agent_secret();
  if (!secret || !is_sendable_secret(*secret)) return std::nullopt;
  auto client = core::http_client();
  if (!client) return std::nullopt;
  core::HttpRequestOptions options;
  options.headers["Authorization"] = "Agent-Key " + *secret;
  options.timeout = core::environment().waits.playit_account_limit;
  options.follow_redirects = false;
  auto reply = client->post_json(agent_rundata_url(), json::object(), options);
  if (!reply || reply->status < 200 || reply->status > 299 || !reply->value) return std::nullopt;
  return address_in_rundata_reply(*reply->value);
}

}  // namespace zelvin::tunnel
