#pragma once
// A thread with a name and a stack size of our choosing, which std::thread can't give.

#include <cstddef>
#include <functional>

#include "platform/result.h"

namespace zelvin::shell {

// Runs `body` on a new thread called `name` with a stack of `stack_bytes` and waits for
// it to end. Fails, without running anything, when the thread cannot be created.
Result<void> run_on_named_thread(const char* name, std::size_t stack_bytes, std::function<void()> body);

}  // namespace zelvin::shell
