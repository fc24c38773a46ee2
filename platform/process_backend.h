#pragma once
// What each system's process files give the part of the process interface that is the
// same on every system (process.cc). Private to platform's process files; no
// operating-system type appears here.

#include <cstdint>
#include <optional>

#include "platform/pipe.h"
#include "platform/process.h"

namespace zelvin::platform::backend {

std::uint32_t pid(const Child::State& state);

// The parent's end of the child's input, or of its output or error output: each once.
std::optional<PipeWriter> take_input(Child::State& state);
std::optional<PipeReader> take_output(Child::State& state, bool error_stream);

// The child's exit status once it has ended; `block`: waits for that (a failed wait counts
// as the end), else nothing while it runs.
std::optional<ExitStatus> wait(Child::State& state, bool block);

// Ends the child together with every process it started.
void end_tree(Child::State& state);

}  // namespace zelvin::platform::backend
