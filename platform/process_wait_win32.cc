// Waiting for a child's end, and its exit code.

#include <windows.h>

#include "platform/child_state_win32.h"
#include "platform/process_backend.h"

namespace zelvin::platform {
namespace win32 {
namespace {

ExitStatus exit_status(Child::State& s) {
  DWORD code = 0;
  std::lock_guard lock(s.mu);
  if (s.ended_by_us || !::GetExitCodeProcess(s.process.get(), &code)) return ExitStatus{-1};
  return ExitStatus{static_cast<int>(code)};
}

}  // namespace

std::optional<ExitStatus> wait_state(Child::State& s, DWORD timeout_ms) {
  const DWORD rc = ::WaitForSingleObject(s.process.get(), timeout_ms);
  if (rc == WAIT_TIMEOUT) return std::nullopt;
  if (rc != WAIT_OBJECT_0) return ExitStatus{-1};
  return exit_status(s);
}

}  // namespace win32

namespace backend {

std::optional<ExitStatus> wait(Child::State& state, bool block) { return win32::wait_state(state, block ? INFINITE : 0); }

}  // namespace backend
}  // namespace zelvin::platform
