#pragma once
// A thread of its own for a task nobody waits for.
//
// On Windows it is a system thread, not a detached std::thread: winpthreads (mingw's
// std::thread) can hand the start record of a thread it has just created to another one
// when threads are created and detached in quick succession under CPU pressure, so that
// the new thread never runs its task, or runs it with a null argument and crashes.

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/result.h"

namespace zelvin::platform {

// Runs `task` on a new thread and returns at once. Fails, without running anything, when
// no thread can be created.
Result<void> start_detached_thread(std::function<void()> task);

// `body` called with `args` on a new thread, as std::thread(body, args...).detach() does:
// the arguments, move-only ones too, are moved into the thread, and a thread that can't be
// created throws.
template <typename Body, typename... Args>
void run_detached(Body body, Args... args) {
  auto call = std::make_shared<std::tuple<Body, Args...>>(std::move(body), std::move(args)...);
  Result<void> started = start_detached_thread([call] {
    std::apply([](Body& run, Args&... values) { std::invoke(run, std::move(values)...); }, *call);
  });
  if (!started) throw std::runtime_error("thread: " + started.error());
}

}  // namespace zelvin::platform
