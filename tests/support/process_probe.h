#pragma once
#include <cstdint>

namespace zelvin::testkit {

// A process with this id exists and has not ended (POSIX: and is not a zombie).
bool process_alive(std::int64_t pid);
// Ends that one process at once, as the system ends a program that is killed: nothing of
// it runs any more, what it started is left alone.
void kill_process(std::int64_t pid);

}  // namespace zelvin::testkit
