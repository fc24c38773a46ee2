#pragma once
#include <cstdint>

namespace zelvin::testkit {

// A process with this id exists and has not ended (POSIX: and is not a zombie).
bool process_alive(std::int64_t pid);

}  // namespace zelvin::testkit
