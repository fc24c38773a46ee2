#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"

namespace zelvin::platform {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::optional<std::string> env_var(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

Result<void> open_with_default_handler(const std::string& target) {
  ProcessRequest request;
  request.program = "xdg-open";
  request.args = {target};
  request.stdin_mode = Stream::Null;
  request.stdout_mode = Stream::Null;
  request.stderr_mode = Stream::Null;
  auto child = start_process(request);
  if (!child) return fail(child.error());
  // Not waited for: releasing the handle leaves the reaping of the handler to a thread.
  return {};
}

}  // namespace zelvin::platform
