#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fd_posix.h"
#include "platform/bound_spawn_posix.h"
#include "platform/child_group.h"
#include "platform/process.h"
#include "platform/process_tree_posix.h"

extern char** environ;

namespace zelvin::platform {

using posix::UniqueFd;

// The child is reaped only when its handle is released (see ~State). Until then the ended
// child stays a zombie, and the kernel keeps its pid reserved — and with it the id of the
// child's process group, which is the same number. So end_tree() may signal that group at
// any moment without ever reaching a process that merely got a recycled id, and it can do
// so while another thread blocks in wait(). This is the guarantee that an open process
// handle gives on Windows.
struct Child::State {
  pid_t pid = -1;
  UniqueFd in, out, err;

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

namespace {

std::string describe(const std::string& what, int err) { return what + ": " + posix::error_text(err); }

bool is_executable_file(const std::string& path, int& err) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = EACCES;
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    err = errno;
    return false;
  }
  return true;
}

// Looks a bare name up on PATH. Empty and relative entries are skipped: both would mean
// the current folder, and a program must never be picked up from there.
int search_path(const std::string& name, std::string& found) {
  std::string list;
  if (const char* env = std::getenv("PATH")) {
    list = env;
  } else {
    list = "/bin:/usr/bin";
  }
  int result = ENOENT;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
    int err = 0;
    if (is_executable_file(candidate, err)) {
      found = candidate;
      return 0;
    }
    if (err == EACCES) result = EACCES;  // present but not runnable: say so if nothing else fits
  }
  return result;
}

// The program as the system will run it: an absolute path, or the reason it cannot be.
Result<std::string> resolve_program(const std::string& program) {
  if (program.empty()) return fail(describe("(programme vide)", ENOENT));
  std::string path;
  if (program.find('/') == std::string::npos) {
    if (int err = search_path(program, path)) return fail(describe(program, err));
    return path;
  }
  // A relative path is taken from the caller's folder, not from the child's working folder.
  std::error_code ec;
  path = std::filesystem::absolute(program, ec).string();
  if (ec) return fail(describe(program, ec.value()));
  int err = 0;
  if (!is_executable_file(path, err)) return fail(describe(program, err));
  return path;
}

// The child's environment: this process's, with the request's variables put in. Built in
// the parent, so this process's own environment is never touched.
Result<std::vector<std::string>> child_environment(const ProcessRequest& request) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : request.extra_env) {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return fail(describe(request.program + " (variable \"" + name + "\")", EINVAL));
    }
    const std::string prefix = name + "=";
    std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
    entries.push_back(prefix + value);
  }
  return entries;
}

// RAII for the posix_spawn attribute objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Prepares one standard stream of the child: `keep` receives the fd that the child gets as
// that stream (numbered above 2, close-on-exec here) and holds it until the start is done;
// `parent` receives the parent's end of a pipe. Inherit leaves both empty.
int plan_stream(Stream mode, int target, UniqueFd& parent, UniqueFd& keep) {
  switch (mode) {
    case Stream::Inherit:
      return 0;
    case Stream::Null: {
      UniqueFd null(::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
      if (!null.valid()) return errno;
      keep = UniqueFd(::fcntl(null.get(), F_DUPFD_CLOEXEC, 3));
      return keep.valid() ? 0 : errno;
    }
    case Stream::Pipe: {
      posix::PipeFds fds;
      int err = 0;
      if (!posix::make_pipe(fds, err)) return err;
      if (target == 0) {
        parent = std::move(fds.write);
        keep = std::move(fds.read);
      } else {
        parent = std::move(fds.read);
        keep = std::move(fds.write);
      }
      return 0;
    }
  }
  return EINVAL;
}

// Through posix_spawn: a group of its own (so end_tree reaches the whole tree), an empty
// signal mask, and SIGPIPE back to its default: this process ignores it, and a child must
// not inherit that. glibc reports a failed exec or chdir in the child as its own result.
int spawn_plain(const char* program, const UniqueFd (&streams)[3], const std::filesystem::path& working_dir,
                char* const* argv, char* const* envp, pid_t& pid) {
  SpawnSetup setup;
  for (int target = 0; target < 3; ++target) {
    // dup2 onto 0/1/2 clears close-on-exec there only; the fd's own number (above 2)
    // stays close-on-exec and vanishes at exec.
    if (!streams[target].valid()) continue;
    if (int err = posix_spawn_file_actions_adddup2(&setup.actions, streams[target].get(), target)) return err;
  }
  if (!working_dir.empty()) {
    if (int err = posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str())) return err;
  }
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  return posix_spawn(&pid, program, &setup.actions, &setup.attr, argv, envp);
}

void end_tree_state(Child::State& s);

Result<std::unique_ptr<Child::State>> spawn(const ProcessRequest& request) {
  posix::ignore_broken_pipes_once();
  auto program = resolve_program(request.program);
  if (!program) return fail(program.error());

  if (!request.working_dir.empty()) {
    struct stat st;
    const std::string dir = request.working_dir.string();
    if (::stat(dir.c_str(), &st) != 0) return fail(describe(dir, errno));
    if (!S_ISDIR(st.st_mode)) return fail(describe(dir, ENOTDIR));
  }

  auto state = std::make_unique<Child::State>();
  UniqueFd streams[3];
  const int setup_err[] = {
      plan_stream(request.stdin_mode, 0, state->in, streams[0]),
      plan_stream(request.stdout_mode, 1, state->out, streams[1]),
      plan_stream(request.stderr_mode, 2, state->err, streams[2]),
  };
  for (int err : setup_err) {
    if (err) return fail(describe(request.program, err));
  }

  std::vector<std::string> storage;
  storage.reserve(request.args.size() + 1);
  storage.push_back(request.program);
  storage.insert(storage.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::optional<std::vector<std::string>> env_storage;
  std::vector<char*> envp;
  if (!request.extra_env.empty()) {
    auto built = child_environment(request);
    if (!built) return fail(built.error());
    env_storage = std::move(*built);
    for (auto& entry : *env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  char* const* env = env_storage ? envp.data() : environ;

  Child::State* member = state.get();
  if (!join_group(request.group, state->membership, [member] { end_tree_state(*member); })) {
    return fail(request.program + ": " + GROUP_ENDED_TEXT);
  }
  pid_t pid = -1;
  int err = 0;
  if (request.ends_with_this_process && posix::can_bind_children()) {
    posix::BoundSpawn bound;
    bound.program = program->c_str();
    bound.argv = argv.data();
    bound.envp = env;
    bound.working_dir = request.working_dir.empty() ? nullptr : request.working_dir.c_str();
    for (int target = 0; target < 3; ++target) bound.streams[target] = streams[target].get();
    err = posix::spawn_bound(bound, pid);
    state->bound = err == 0;
  } else {
    err = spawn_plain(program->c_str(), streams, request.working_dir, argv.data(), env, pid);
  }
  if (err) return fail(describe(request.program, err));
  {
    std::lock_guard lock(state->mu);
    state->pid = pid;
  }
  // An end of its group while it started passed it by (it had no id yet): it ends now.
  if (request.group && request.group->ended()) {
    end_tree_state(*state);
    return fail(request.program + ": " + GROUP_ENDED_TEXT);
  }
  return state;
}

ExitStatus status_from(const siginfo_t& info) {
  return ExitStatus{info.si_code == CLD_EXITED ? info.si_status : -1};
}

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

void end_tree_state(Child::State& s) {
  std::lock_guard lock(s.mu);
  if (s.lost || s.pid <= 0) return;
  posix::end_process_tree(s.pid);
}

}  // namespace

namespace {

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

Child::State::~State() {
  // Out of its group before it is reaped: from then on its id may name another program.
  membership.reset();
  if (pid <= 0 || lost) return;
  const pid_t p = pid;
  const bool b = bound;
  if (has_exited(p, false)) {
    reap(p, b);
    return;
  }
  // Still running: the child goes on, and a thread of ours reaps it when it ends.
  try {
    std::thread([p, b] {
      (void)has_exited(p, true);
      reap(p, b);
    }).detach();
  } catch (...) {
  }
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::uint32_t Child::pid() const { return state_ ? static_cast<std::uint32_t>(state_->pid) : 0; }

std::optional<PipeWriter> Child::take_stdin() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->in.valid()) return std::nullopt;
  return posix::make_pipe_writer(std::move(state_->in));
}

std::optional<PipeReader> Child::take_stdout() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->out.valid()) return std::nullopt;
  return posix::make_pipe_reader(std::move(state_->out));
}

std::optional<PipeReader> Child::take_stderr() {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mu);
  if (!state_->err.valid()) return std::nullopt;
  return posix::make_pipe_reader(std::move(state_->err));
}

ExitStatus Child::wait() {
  if (!state_) return ExitStatus{};
  return wait_state(*state_, true).value_or(ExitStatus{});
}

std::optional<ExitStatus> Child::try_wait() {
  if (!state_) return ExitStatus{};
  return wait_state(*state_, false);
}

bool Child::has_ended() { return try_wait().has_value(); }

void Child::end_tree() {
  if (state_) end_tree_state(*state_);
}

Result<Child> start_process(const ProcessRequest& request) {
  auto state = spawn(request);
  if (!state) return fail(state.error());
  return Child(std::move(*state));
}

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  std::string found;
  if (program.empty() || program.find('/') != std::string::npos) return std::nullopt;
  if (search_path(program, found) != 0) return std::nullopt;
  return std::filesystem::path(found);
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` as a poll() time-out; -1 (no end) without one.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for the child's end until `deadline`; true when it ended in time.
bool wait_until(Child::State& s, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (!wait_state(s, false)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

Result<RunOutput> run_to_completion(const ProcessRequest& request, const std::string& input) {
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;
  auto spawned = spawn(request);
  if (!spawned) return fail(spawned.error());
  Child::State& s = **spawned;

  // All three pipes in one poll loop: the child may fill stdout or stderr before it has
  // read all of its input, and none of the three may wait for another.
  UniqueFd in = std::move(s.in), out = std::move(s.out), err = std::move(s.err);
  if (in.valid()) {
    if (input.empty()) {
      in.reset();
    } else {
      ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
    }
  }
  RunOutput result;
  std::size_t written = 0;
  std::vector<char> buf(64 * 1024);
  // One read. False when nothing more can be read now: the stream ended or failed (its end
  // is then closed), or a non-blocking end has nothing waiting.
  auto drain = [&](UniqueFd& fd, std::string& into) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n > 0) {
      into.append(buf.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.reset();
      return false;
    }
    return errno == EINTR;
  };
  while (in.valid() || out.valid() || err.valid()) {
    if (deadline && Clock::now() >= *deadline) {
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    int in_slot = -1, out_slot = -1, err_slot = -1;
    if (in.valid()) in_slot = static_cast<int>(count), fds[count++] = {in.get(), POLLOUT, 0};
    if (out.valid()) out_slot = static_cast<int>(count), fds[count++] = {out.get(), POLLIN, 0};
    if (err.valid()) err_slot = static_cast<int>(count), fds[count++] = {err.get(), POLLIN, 0};
    const int ready = ::poll(fds, count, poll_timeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (in_slot >= 0 && fds[in_slot].revents) {
      ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that closes its input early (EPIPE) simply does not get the rest.
      if (written == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) in.reset();
    }
    if (out_slot >= 0 && fds[out_slot].revents) drain(out, result.stdout_text);
    if (err_slot >= 0 && fds[err_slot].revents) drain(err, result.stderr_text);
  }
  // The streams may have closed while the child still runs: the limit holds for its end too.
  if (deadline && !result.timed_out && !wait_until(s, *deadline)) result.timed_out = true;
  if (result.timed_out) {
    end_tree_state(s);
    // Keep what the tree wrote before it was ended, without waiting for more: a process
    // that escaped the group may still hold the pipes open.
    for (UniqueFd* fd : {&out, &err}) {
      if (!fd->valid()) continue;
      ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
      std::string& into = fd == &out ? result.stdout_text : result.stderr_text;
      for (int reads = 0; reads < 64 && drain(*fd, into); ++reads) {
      }
      fd->reset();
    }
  }
  result.status = wait_state(s, true).value_or(ExitStatus{});
  return result;
}

}  // namespace zelvin::platform
