#pragma once
// POST /invoke: {"cmd": NAME, "args": VALUE} with the run's token in X-Zelvin-Token.

#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

namespace zelvin::testhost {

// A larger body is refused (413) without being read.
inline constexpr std::size_t MAX_INVOKE_BODY_BYTES = 16 * 1024 * 1024;

// Also installs the server's pre-routing check of the token.
void add_invoke_route(httplib::Server& server, const std::string& token);

}  // namespace zelvin::testhost
