#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/process_probe.h"

namespace zelvin::testkit {

bool process_alive(std::int64_t pid) {
  // Read with the C library: a stream over /proc throws when the process goes mid-read.
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file) return false;
  char text[512];
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const std::string_view stat(text, got);
  const std::size_t paren = stat.rfind(')');
  return paren != std::string_view::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' &&
         stat[paren + 2] != 'X';
}

void kill_process(std::int64_t pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

bool program_runs(const std::filesystem::path& program) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // An ended process (a zombie) has no program file left to compare.
    std::error_code ignored;
    if (std::filesystem::equivalent(it->path() / "exe", program, ignored)) return true;
  }
  return false;
}

bool running_under_wine() { return false; }

}  // namespace zelvin::testkit
