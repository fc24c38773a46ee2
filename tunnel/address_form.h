#pragma once
// What counts as a public address, whichever source names it: a text that is kept, cached
// and shown to the user, so nothing but a host and a port.

#include <cstddef>
#include <string_view>

namespace zelvin::tunnel {

// The longest host name.
inline constexpr std::size_t MAX_HOST_CHARS = 253;

// Whether `text`, exactly, is a host name (1 to MAX_HOST_CHARS ASCII letters, digits, '-'
// and '.', an IPv4 address among them) or a bracketed IPv6 address ("[2001:db8::1]"),
// followed or not by ':' and a port of 1 to 65535 in at most five digits.
bool is_tunnel_address(std::string_view text);

}  // namespace zelvin::tunnel
