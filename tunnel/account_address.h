#pragma once
// The public address as the tunnel service's account interface gives it for this agent.

#include <optional>
#include <string>

#include "core/json_text.h"

namespace zelvin::tunnel {

// The address of one tunnel of the agent's run data as the service shows it: its custom
// domain, else its assigned domain, followed by ':' and its first public port unless it
// is a Minecraft Java tunnel (whose players find the port through the name); a domain
// that gives no address (is_tunnel_address) counts as none. Nothing for a disabled tunnel
// or one without a domain.
std::optional<std::string> tunnel_display_address(const json& tunnel);

// The address in a reply of the run-data request: the first enabled tunnel that has one,
// else the search of the whole reply. Nothing unless the reply reports success with a
// tunnel list.
std::optional<std::string> address_in_rundata_reply(const json& reply);

// Asks the account interface with the agent's secret (Authorization: Agent-Key <secret>),
// following no redirect, within the account time-out. Nothing without a sendable secret,
// on a failed request, on a status outside 2xx, or on a reply without an address.
std::optional<std::string> account_tunnel_address();

}  // namespace zelvin::tunnel
