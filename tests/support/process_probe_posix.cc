#include <signal.h>

#include <cstdio>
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

bool running_under_wine() { return false; }

}  // namespace zelvin::testkit
