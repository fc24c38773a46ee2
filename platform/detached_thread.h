#pragma once
// A thread of its own for a task nobody waits for.
//
// On Windows it is a system thread, not a detached std::thread: winpthreads (mingw's
// std::thread) can hand the start record of a thread it has just created to another one
// when threads are created and detached in quick succession under CPU pressure, so that
// the new thread never runs its task, or runs it with a null argument and crashes.

#include <functional>

#include "platform/result.h"

namespace zelvin::platform {

// Runs `task` on a new thread and returns at once. Fails, without running anything, when
// no thread can be created.
Result<void> start_detached_thread(std::function<void()> task);

}  // namespace zelvin::platform
