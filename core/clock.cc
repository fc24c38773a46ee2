#include "core/clock.h"

#include <chrono>

namespace zelvin::core {

std::uint64_t unix_now_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace zelvin::core
