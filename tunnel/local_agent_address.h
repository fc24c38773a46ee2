#pragma once
// The public address as the running agent's local HTTP interface gives it.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

// The address in one reply body: the JSON search when the body is JSON, else the first
// piece (cut at white space, quotes and commas) naming a tunnel domain, holding a '.' and
// being an address (is_tunnel_address).
std::optional<std::string> address_in_local_reply(std::string_view body);

// Asks /tunnel, /tunnels, /status and / in turn (each with its own short time-out) and
// answers the first address a 2xx reply holds, or nothing.
std::optional<std::string> local_agent_tunnel_address();

}  // namespace zelvin::tunnel
