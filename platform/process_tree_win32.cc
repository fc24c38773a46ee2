// Ending a child with every process it started: its job.

#include <windows.h>

#include "platform/child_state_win32.h"
#include "platform/process_backend.h"

namespace zelvin::platform {
namespace win32 {

void end_tree_state(Child::State& s) {
  std::lock_guard lock(s.mu);
  if (!s.process.valid()) return;
  if (::WaitForSingleObject(s.process.get(), 0) == WAIT_TIMEOUT) s.ended_by_us = true;
  if (s.job.valid()) ::TerminateJobObject(s.job.get(), 1);
  if (s.ended_by_us) ::TerminateProcess(s.process.get(), 1);
}

}  // namespace win32

namespace backend {

void end_tree(Child::State& state) { win32::end_tree_state(state); }

}  // namespace backend
}  // namespace zelvin::platform
