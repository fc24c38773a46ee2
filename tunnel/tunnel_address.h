#pragma once
// The command that answers the servers' public address, and the cache behind it.

#include <string>

namespace zelvin::tunnel {

// The cached address, trimmed; "" when the cache is missing or unreadable, or holds
// anything but an address (is_tunnel_address).
std::string cached_tunnel_address();

// Sources in order: the account interface, the agent's local interface (both rewrite the
// cache when they give an address), the agent's files, the cache. Always answers a text,
// "" when no source knows an address.
std::string get_playit_tunnel_address();

}  // namespace zelvin::tunnel
