#pragma once
// Internal to the POSIX backend: a started child as the process files see it, and what
// they give one another. Not part of the platform interface.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/child_group.h"
#include "platform/fd_posix.h"
#include "platform/process.h"

namespace zelvin::platform {

// The child is reaped only when its handle is released (see ~State). Until then the ended
// child stays a zombie, and the kernel keeps its pid reserved — and with it the id of the
// child's process group, which is the same number. So end_tree() may signal that group at
// any moment without ever reaching a process that merely got a recycled id, and it can do
// so while another thread blocks in wait(). This is the guarantee that an open process
// handle gives on Windows.
struct Child::State {
  pid_t pid = -1;
  posix::UniqueFd in, out, err;

  std::mutex mu;
  std::optional<ExitStatus> status;  // known once the child has ended
  bool lost = false;                 // the wait failed: the pid is no longer ours to signal
  bool bound = false;                // ends with this process (ProcessRequest::ends_with_this_process)
  std::optional<ChildGroup::Membership> membership;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();
};

namespace posix {

inline std::string describe(const std::string& what, int err) { return what + ": " + error_text(err); }

// Looks a bare name up on PATH: 0 and its path in `found`, or why none fits
// (process_program_posix.cc).
int search_path(const std::string& name, std::string& found);

// The program as the system will run it: an absolute path, or the reason it cannot be.
Result<std::string> resolve_program(const std::string& program);

// Starts the request's program in a group of its own (process_spawn_posix.cc).
Result<std::unique_ptr<Child::State>> spawn(const ProcessRequest& request);

// The child's exit status once it has ended, without reaping it (process_wait_posix.cc).
std::optional<ExitStatus> wait_state(Child::State& s, bool block);

// Ends the child's tree (process_tree_posix.cc).
void end_tree_state(Child::State& s);

}  // namespace posix
}  // namespace zelvin::platform
