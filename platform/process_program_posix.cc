// Which program a request runs: a path as given, or a bare name found on PATH.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/child_state_posix.h"

namespace zelvin::platform {
namespace posix {
namespace {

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

}  // namespace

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

}  // namespace posix

std::optional<std::filesystem::path> find_on_path(const std::string& program) {
  std::string found;
  if (program.empty() || program.find('/') != std::string::npos) return std::nullopt;
  if (posix::search_path(program, found) != 0) return std::nullopt;
  return std::filesystem::path(found);
}

}  // namespace zelvin::platform
