// Waiting for a child's end, its exit status, and letting go of it once it has ended.

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/bound_spawn_posix.h"
#include "platform/child_state_posix.h"
#include "platform/process_backend.h"

namespace zelvin::platform {
namespace posix {
namespace {

ExitStatus status_from(const siginfo_t& info) {
  return ExitStatus{info.si_code == CLD_EXITED ? info.si_status : -1};
}

// Lets go of an ended child: the guard forgets its group first, since once the child is
// reaped its id may name another program.
void reap(pid_t pid, bool bound) {
  if (bound) posix::unbind_group(pid);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool has_exited(pid_t pid, bool block) {
  siginfo_t info{};
  int rc;
  do rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  while (rc < 0 && errno == EINTR);
  return rc < 0 || info.si_pid == pid;
}

}  // namespace

// waitid with WNOWAIT: learns the end without reaping, so the pid stays reserved.
std::optional<ExitStatus> wait_state(Child::State& s, bool block) {
  {
    std::lock_guard lock(s.mu);
    if (s.status) return s.status;
  }
  siginfo_t info{};
  int rc;
  do {
    info.si_pid = 0;
    rc = ::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (rc < 0 && errno == EINTR);
  std::lock_guard lock(s.mu);
  if (!s.status) {
    if (rc < 0) {
      s.status = ExitStatus{-1};
      s.lost = true;
    } else if (info.si_pid == s.pid) {
      s.status = status_from(info);
    }
  }
  return s.status;
}

}  // namespace posix

Child::State::~State() {
  // Out of its group before it is reaped: from then on its id may name another program.
  membership.reset();
  if (pid <= 0 || lost) return;
  const pid_t p = pid;
  const bool b = bound;
  if (posix::has_exited(p, false)) {
    posix::reap(p, b);
    return;
  }
  // Still running: the child goes on, and a thread of ours reaps it when it ends.
  try {
    std::thread([p, b] {
      (void)posix::has_exited(p, true);
      posix::reap(p, b);
    }).detach();
  } catch (...) {
  }
}

namespace backend {

std::optional<ExitStatus> wait(Child::State& state, bool block) { return posix::wait_state(state, block); }

}  // namespace backend
}  // namespace zelvin::platform
