#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

#include "tests/support/stand_in/stand_in_os.h"

namespace zelvin::standin {

std::filesystem::path own_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::vector<std::string> own_args(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

void binary_streams() {}

std::optional<std::uint32_t> spawn_sleeper(bool keep_output) {
  const std::string program = own_path().string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(keep_output ? HOLDER_ARG : SLEEPER_ARG),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int last_redirected = keep_output ? 0 : 2;
  for (int fd = 0; fd <= last_redirected; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return std::nullopt;
  return static_cast<std::uint32_t>(pid);
}

std::string path_utf8(const std::filesystem::path& path) { return path.string(); }

void end_processes_of(const std::filesystem::path& program) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::error_code ignored;
    if (pid == ::getpid() || !std::filesystem::equivalent(it->path() / "exe", program, ignored)) continue;
    ::kill(pid, SIGKILL);
  }
}

bool other_process_of(const std::filesystem::path& program) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    // An ended process (a zombie) has no program file left to compare.
    if (std::stol(name) != ::getpid() && std::filesystem::equivalent(it->path() / "exe", program, ignored)) return true;
  }
  return false;
}

bool streams_are_console() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

}  // namespace zelvin::standin
