#include "platform/bound_spawn_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#endif

namespace zelvin::platform::posix {

#ifdef __linux__

namespace {

// The write end of the pipe to the guard; -1 until the guard runs (or when it couldn't).
std::atomic<int> guard_input{-1};

void tell_guard(std::int32_t message) {
  const int fd = guard_input.load();
  if (fd < 0) return;
  // Four bytes: a pipe never splits a write this small, whichever thread makes it.
  while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

void close_all_from(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  for (int fd = first; fd < 65536; ++fd) ::close(fd);
}

// The guard, in the forked copy of this process: only calls that are safe after a fork
// in a process with threads.
[[noreturn]] void guard_body(int input) {
  // A group of its own, and deaf to the terminal: it must outlive this process.
  ::setpgid(0, 0);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  // Only its pipe stays open: it must hold no one's pipe or file, its standard streams
  // included.
  if (input != 3 && ::dup2(input, 3) < 0) ::_exit(1);
  close_all_from(4);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int target = 0; target < 3; ++target) ::dup2(null, target);
    if (null > 3) ::close(null);
  }
  constexpr int MAX_GROUPS = 4096;
  static std::int32_t groups[MAX_GROUPS];
  for (;;) {
    std::int32_t message = 0;
    const ssize_t got = ::read(3, &message, sizeof message);
    if (got < 0 && errno == EINTR) continue;
    if (got != sizeof message) break;  // the end of the pipe: this process has ended
    const std::int32_t group = message > 0 ? message : -message;
    for (std::int32_t& slot : groups) {
      if (message > 0 && slot == 0) {
        slot = group;
        break;
      }
      if (message < 0 && slot == group) {
        slot = 0;
        break;
      }
    }
  }
  for (std::int32_t group : groups) {
    if (group > 0) ::kill(-group, SIGKILL);
  }
  ::_exit(0);
}

void start_guard() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t guard = ::fork();
  if (guard == 0) {
    ::close(fds[1]);
    guard_body(fds[0]);
  }
  ::close(fds[0]);
  if (guard < 0) {
    ::close(fds[1]);
    return;
  }
  guard_input.store(fds[1]);  // the guard ends only with this process: nothing to reap
}

// In the child: reports `err` to the parent and ends.
[[noreturn]] void child_failed(int report, int err) {
  while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

int fork_bound(const BoundSpawn& spawn, pid_t& pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (child == 0) {
    ::close(report[0]);
    // Ended by the system when the thread that forked it ends: that thread lasts as long as
    // this process. A parent already gone can't send it any more.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_failed(report[1], errno);
    if (::getppid() != parent) child_failed(report[1], ESRCH);
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    for (int target = 0; target < 3; ++target) {
      if (spawn.streams[target] >= 0 && ::dup2(spawn.streams[target], target) < 0) child_failed(report[1], errno);
    }
    if (spawn.working_dir && ::chdir(spawn.working_dir) != 0) child_failed(report[1], errno);
    ::execve(spawn.program, spawn.argv, spawn.envp);
    child_failed(report[1], errno);
  }
  ::close(report[1]);
  ::setpgid(child, child);  // also here, so the group is there before anyone signals it
  int err = 0;
  ssize_t got;
  do got = ::read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof err) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err;
  }
  pid = child;
  return 0;
}

// The one thread that forks bound children; it never ends.
class Launcher {
 public:
  static Launcher& instance() {
    static Launcher* launcher = new Launcher;
    return *launcher;
  }

  int run(const std::function<int()>& job) {
    std::packaged_task<int()> task(job);
    std::future<int> done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    ready_.notify_one();
    return done.get();
  }

 private:
  Launcher() {
    std::thread([this] { loop(); }).detach();
  }

  [[noreturn]] void loop() {
    start_guard();
    for (;;) {
      std::packaged_task<int()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<int()>> jobs_;
};

}  // namespace

bool can_bind_children() { return true; }

int spawn_bound(const BoundSpawn& spawn, pid_t& pid) {
  return Launcher::instance().run([&] {
    const int err = fork_bound(spawn, pid);
    if (err == 0) tell_guard(static_cast<std::int32_t>(pid));
    return err;
  });
}

void unbind_group(pid_t group) { tell_guard(-static_cast<std::int32_t>(group)); }

#else

bool can_bind_children() { return false; }
int spawn_bound(const BoundSpawn&, pid_t&) { return ENOSYS; }
void unbind_group(pid_t) {}

#endif

}  // namespace zelvin::platform::posix
