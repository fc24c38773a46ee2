#include <system_error>
#include <thread>

#include "platform/detached_thread.h"

namespace zelvin::platform {

Result<void> start_detached_thread(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return {};
}

}  // namespace zelvin::platform
