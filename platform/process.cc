// The child's handle, the same on every system over each system's backend.

#include "platform/process.h"

#include "platform/process_backend.h"

namespace zelvin::platform {

// A handle with no state reports 0 here instead of dereferencing null.
std::uint32_t Child::pid() const { return state_ ? backend::pid(*state_) : 0; }

std::optional<PipeWriter> Child::take_stdin() {
  if (!state_) return std::nullopt;
  return backend::take_input(*state_);
}

std::optional<PipeReader> Child::take_stdout() {
  if (!state_) return std::nullopt;
  return backend::take_output(*state_, false);
}

std::optional<PipeReader> Child::take_stderr() {
  if (!state_) return std::nullopt;
  return backend::take_output(*state_, true);
}

ExitStatus Child::wait() {
  if (!state_) return ExitStatus{};
  // If the blocking wait yields no status, the default applies: code -1, so success() is false.
  return backend::wait(*state_, true).value_or(ExitStatus{});
}

std::optional<ExitStatus> Child::try_wait() {
  // Without a state this reports an ended child (code -1), not nullopt, so a loop polling
  // has_ended() stops instead of spinning forever.
  if (!state_) return ExitStatus{};
  return backend::wait(*state_, false);
}

bool Child::has_ended() { return try_wait().has_value(); }

void Child::end_tree() {
  if (state_) backend::end_tree(*state_);
}

}  // namespace zelvin::platform
