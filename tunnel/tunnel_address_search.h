#pragma once
// The search for a public address anywhere inside a JSON reply or file.

#include <optional>
#include <string>

#include "core/json_text.h"

namespace zelvin::tunnel {

// How deep into nested arrays and objects the search goes; a value nested deeper gives
// nothing, so a hostile reply can't exhaust the stack.
inline constexpr int ADDRESS_SEARCH_DEPTH = 32;

// The first public address in `value`, or nothing:
// - a string that is no address (is_tunnel_address) gives nothing;
// - a string naming a tunnel domain is the address, whole;
// - another string "host:port" is the address when the port is 1000 to 65535 and the host
//   begins neither with "127." nor with "0.0.0.0";
// - an array: its elements in order;
// - an object: first the values of domain, address, tunnel_address, assigned_domain,
//   host, tunnel_ip, connect_address, alloc_address, then every value in key order.
std::optional<std::string> find_tunnel_address(const json& value);

}  // namespace zelvin::tunnel
