// Starting a child: its environment, its standard streams, its process group.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/bound_spawn_posix.h"
#include "platform/child_state_posix.h"
#include "platform/process_backend.h"

extern char** environ;

namespace zelvin::platform {
namespace posix {
namespace {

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

}  // namespace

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
  // An end of its group while it started may have passed it by (it had no id yet): it ends
  // now, and its caller sees it ended, as any member the end reached.
  if (request.group && request.group->ended()) end_tree_state(*state);
  return state;
}

}  // namespace posix

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

Result<Child> start_process(const ProcessRequest& request) {
  auto state = posix::spawn(request);
  if (!state) return fail(state.error());
  return Child(std::move(*state));
}

namespace backend {

std::uint32_t pid(const Child::State& state) { return static_cast<std::uint32_t>(state.pid); }

}  // namespace backend
}  // namespace zelvin::platform
