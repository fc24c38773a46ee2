#include <sys/socket.h>

#include "testhost/listen_backlog.h"

namespace zelvin::testhost {

// Listening again on a listening socket only changes the length of its queue.
void widen_listen_backlog(int listening_socket) { (void)::listen(listening_socket, SOMAXCONN); }

}  // namespace zelvin::testhost
