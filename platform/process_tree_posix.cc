#include "platform/process_tree_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/child_state_posix.h"
#include "platform/process_backend.h"

namespace zelvin::platform::posix {

namespace {

#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
// Called through syscall(): older C libraries have no wrappers for these.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_send_signal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }
#else
int pidfd_open(pid_t) {
  errno = ENOSYS;
  return -1;
}
int pidfd_send_signal(int, int) {
  errno = ENOSYS;
  return -1;
}
#endif

}  // namespace

std::optional<ProcessEntry> read_process_entry(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char buf[1024];
  const ssize_t got = ::read(fd.get(), buf, sizeof buf - 1);
  if (got <= 0) return std::nullopt;
  buf[got] = '\0';
  // "pid (name) state parent group session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice threads itrealvalue starttime ...": the name
  // may hold blanks and parentheses.
  const char* close = std::strrchr(buf, ')');
  char state = 0;
  long parent = 0, group = 0;
  unsigned long long start_time = 0;
  if (!close || std::sscanf(close + 1, " %c %ld %ld %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                            &state, &parent, &group, &start_time) != 4) {
    return std::nullopt;
  }
  return ProcessEntry{pid, static_cast<pid_t>(parent), static_cast<pid_t>(group), start_time};
}

std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> table;
  DIR* dir = ::opendir("/proc");
  if (!dir) return table;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (auto read = read_process_entry(static_cast<pid_t>(pid))) table.push_back(*read);
  }
  ::closedir(dir);
  return table;
}

bool HeldProcess::signal(int sig) const {
  if (pidfd_.valid()) return pidfd_send_signal(pidfd_.get(), sig) == 0;
  return ::kill(pid_, sig) == 0;
}

std::optional<HeldProcess> hold_if_still_in_tree(const ProcessEntry& seen, pid_t root, const HeldTree& held) {
  UniqueFd pidfd(pidfd_open(seen.pid));
  if (!pidfd.valid() && errno != ENOSYS) return std::nullopt;  // gone
  // Read after the pidfd is open: if the id still names the process the scan saw, the
  // pidfd holds that process.
  const std::optional<ProcessEntry> now = read_process_entry(seen.pid);
  if (!now || now->start_time != seen.start_time) return std::nullopt;
  // The group's id is the root's, which can't be reused while the root is unreaped. A
  // parent named by its id is ours only if it is the root, or a held process that still
  // lives after the look (a process whose parent ends is given to another parent).
  bool in_tree = now->group == root || now->parent == root;
  if (!in_tree) {
    auto parent = held.find(now->parent);
    in_tree = parent != held.end() && parent->second.signal(0);
  }
  if (!in_tree) return std::nullopt;
  return HeldProcess(seen.pid, std::move(pidfd));
}

namespace {

// Holds what the table shows of the tree and is not held yet, parents before their
// children, and stops each; true when something new was found.
bool hold_and_stop_new_members(pid_t root, HeldTree& held) {
  const std::vector<ProcessEntry> table = process_table();
  std::set<pid_t> tree{root};
  for (const auto& [pid, process] : held) tree.insert(pid);
  bool fresh = false;
  auto take = [&](const ProcessEntry& p) {
    if (!tree.insert(p.pid).second) return true;
    std::optional<HeldProcess> process = hold_if_still_in_tree(p, root, held);
    if (!process) return false;
    process->signal(SIGSTOP);
    held.emplace(p.pid, std::move(*process));
    fresh = true;
    return true;
  };
  for (const ProcessEntry& p : table) {
    if (p.group == root && p.pid != root) take(p);
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const ProcessEntry& p : table) {
      if (tree.count(p.parent) && !tree.count(p.pid) && take(p)) grew = true;
    }
  }
  return fresh;
}

}  // namespace

void end_process_tree(pid_t root) {
  // A few looks at the table catch what started before the processes it came from were
  // stopped.
  HeldTree held;
  for (int look = 0; look < 8 && hold_and_stop_new_members(root, held); ++look) {
  }
  ::kill(-root, SIGKILL);
  ::kill(root, SIGKILL);  // also when the root has left its group
  for (const auto& [pid, process] : held) process.signal(SIGKILL);
}

void end_tree_state(Child::State& s) {
  std::lock_guard lock(s.mu);
  if (s.lost || s.pid <= 0) return;
  posix::end_process_tree(s.pid);
}

}  // namespace zelvin::platform::posix

namespace zelvin::platform::backend {

void end_tree(Child::State& state) { posix::end_tree_state(state); }

}  // namespace zelvin::platform::backend
