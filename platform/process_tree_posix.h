#pragma once
// Internal to the POSIX backend: a child's process tree as the system's process table
// shows it, and the ending of that tree. Not part of the platform interface.
//
// A process id found in the table may be freed and given to another program before it is
// signalled. So every process of the tree is held by a pidfd, opened only after checking
// that the id still names the process the table showed (same start time) and that it is
// still in the tree (in the root's group, or a child of the root or of a process already
// held). Signals then go through the pidfd, which never reaches another process. The root
// itself must stay unreaped (alive or a zombie) while its tree is ended: its id, which is
// also its group's id, can't be reused meanwhile.

#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/fd_posix.h"

namespace zelvin::platform::posix {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  unsigned long long start_time = 0;  // clock ticks after boot: with the pid, who it is
};

// One process as the table shows it now, or nothing when there is none with that id.
std::optional<ProcessEntry> read_process_entry(pid_t pid);
// Every process of the system (Linux /proc); empty where the system has no such table.
std::vector<ProcessEntry> process_table();

// A process of the tree, held so that it can be signalled and nothing else.
class HeldProcess {
 public:
  HeldProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  pid_t pid() const { return pid_; }
  // False once the process has ended (or can't be signalled).
  bool signal(int sig) const;

 private:
  pid_t pid_;
  UniqueFd pidfd_;  // invalid where the system has no pidfds: the id is signalled then
};

// Held processes by id.
using HeldTree = std::map<pid_t, HeldProcess>;

// Holds the process the scan saw as `seen` if it is still that process and still in the
// tree of `root` (see above); nothing otherwise.
std::optional<HeldProcess> hold_if_still_in_tree(const ProcessEntry& seen, pid_t root, const HeldTree& held);

// Ends `root` with its whole tree: its group, and its descendants to any depth, also those
// that left the group. The tree is stopped before it is ended, so that no process of it
// can start another unseen. `root` must be this process's unreaped child.
void end_process_tree(pid_t root);

}  // namespace zelvin::platform::posix
