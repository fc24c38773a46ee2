#pragma once
// Internal to the POSIX backend: starting children that end with this process, whatever
// ends it (Linux). Not part of the platform interface.
//
// The system ends such a child when the thread that started it ends (PR_SET_PDEATHSIG), so
// every one of them is forked by one thread that lasts as long as the process. What the
// child starts in its process group is ended by a guard: a small process of ours that
// holds the groups, and ends them when the pipe from this process closes, which happens
// only when this process ends.

#include <sys/types.h>

namespace zelvin::platform::posix {

struct BoundSpawn {
  const char* program = nullptr;  // a full path
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_dir = nullptr;  // none: this process's
  int streams[3] = {-1, -1, -1};      // the fd each standard stream gets; -1: this process's own
};

// True where the system can end a child with this process.
bool can_bind_children();

// Starts the child in a process group of its own with an empty signal mask and SIGPIPE at
// its default, as posix_spawn does here; 0 and its id, or the errno of what failed.
int spawn_bound(const BoundSpawn& spawn, pid_t& pid);

// The guard stops watching the child's group: called before the child is reaped, when the
// group's id may be given to another program.
void unbind_group(pid_t group);

}  // namespace zelvin::platform::posix
