#pragma once
// With --page: GET /index.html, /styles.css and /main.js serve the page files that the
// window serves, decoded by the same code. The markup carries the window's two scripts at
// the top of its head, the interface bound to a transport that posts each call to
// /invoke with this run's token.

#include <string>

namespace httplib {
class Server;
}

namespace zelvin::testhost {

// `port` is the one bound: the markup, which holds the token, is served only to requests
// addressed to 127.0.0.1 or localhost on it (not to another name resolving to loopback).
void add_page_routes(httplib::Server& server, const std::string& token, int port);

// The markup with the scripts put in, as served.
std::string page_markup(const std::string& token);

}  // namespace zelvin::testhost
