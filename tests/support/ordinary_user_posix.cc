#include "tests/support/ordinary_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace zelvin::testkit {

namespace {

constexpr uid_t NOBODY = 65534;
// The child's exit code when it couldn't become the ordinary user: the one end that skips.
constexpr int NO_ORDINARY_USER = 77;

bool is_root() { return ::geteuid() == 0; }

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  return text;
}

void skip_test(const std::string& why) { GTEST_SKIP() << "no ordinary user to run as: " << why; }

// Ends the child with NO_ORDINARY_USER, saying why, when it can't become "nobody".
void become_ordinary_user_or_exit() {
  const char* step = ::setgroups(0, nullptr) != 0 ? "setgroups"
                     : ::setgid(NOBODY) != 0      ? "setgid"
                     : ::setuid(NOBODY) != 0      ? "setuid"
                                                  : nullptr;
  if (step == nullptr) return;
  std::fprintf(stderr, "%s: %s\n", step, std::strerror(errno));
  std::fflush(stderr);
  ::_exit(NO_ORDINARY_USER);
}

// In the child: runs the body as the ordinary user and sends its text on `answer_fd`; what
// the child prints goes to `output_fd`.
[[noreturn]] void run_child(const std::function<std::string()>& body, int answer_fd, int output_fd) {
  if (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0) ::_exit(1);
  if (is_root()) become_ordinary_user_or_exit();
  const std::string answer = body();
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = ::write(answer_fd, answer.data() + sent, answer.size() - sent);
    if (n <= 0) ::_exit(1);
    sent += static_cast<std::size_t>(n);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                  ::strsignal(WTERMSIG(status)) + ")";
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  return "ended with wait status " + std::to_string(status);
}

}  // namespace

void give_to_ordinary_user(const std::filesystem::path& path) {
  if (!is_root()) return;
  ::lchown(path.c_str(), NOBODY, NOBODY);
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  std::filesystem::recursive_directory_iterator it(path, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    ::lchown(it->path().c_str(), NOBODY, NOBODY);
  }
}

std::optional<std::string> run_as_ordinary_user(const std::function<std::string()>& body) {
  // What the child prints goes to a file, read once it has ended: neither pipe can fill up
  // while the other is read.
  std::FILE* output = std::tmpfile();
  int fds[2];
  if (output == nullptr || ::pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe or file for the ordinary user's child: " << std::strerror(errno);
    if (output != nullptr) std::fclose(output);
    return std::nullopt;
  }
  // Nothing the test printed is left in a buffer for the child to print again.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    run_child(body, fds[1], ::fileno(output));
  }
  const int fork_error = errno;
  ::close(fds[1]);
  const std::string answer = child < 0 ? std::string() : read_all(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::lseek(::fileno(output), 0, SEEK_SET);
  const std::string printed = read_all(::fileno(output));
  std::fclose(output);

  if (child < 0) {
    ADD_FAILURE() << "no child for the ordinary user: " << std::strerror(fork_error);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return answer;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == NO_ORDINARY_USER) {
    skip_test(printed);
  } else {
    ADD_FAILURE() << "the child running as an ordinary user " << how_it_ended(status) << "; it printed:\n"
                  << printed;
  }
  return std::nullopt;
}

}  // namespace zelvin::testkit
