#pragma once
// POST /invoke: {"cmd": NAME, "args": VALUE} with the run's token in X-Zelvin-Token.

#include <string>

namespace httplib {
class Server;
}

namespace zelvin::testhost {

void add_invoke_route(httplib::Server& server, const std::string& token);

}  // namespace zelvin::testhost
