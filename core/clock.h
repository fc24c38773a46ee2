#pragma once
#include <cstdint>

namespace zelvin::core {
// Whole seconds since 1970-01-01 UTC; 0 when the clock is earlier.
std::uint64_t unix_now_secs();
}
