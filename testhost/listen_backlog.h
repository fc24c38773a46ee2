#pragma once
// The HTTP library listens with a queue of 5 pending connections; a burst of clients
// beyond that waits for the system's retry of its connection (a second or more).

namespace zelvin::testhost {

// Lets the listening socket queue as many pending connections as the system allows.
void widen_listen_backlog(int listening_socket);

}  // namespace zelvin::testhost
