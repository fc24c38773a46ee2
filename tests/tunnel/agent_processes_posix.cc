// Which programs the agents started by a test run, read from /proc.
#include "tests/tunnel/agent_processes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zelvin::tunneltest {

namespace fs = std::filesystem;
namespace {

// What /proc holds of process `pid` in `name` (read with the C library, as the process may
// go mid-read).
std::string proc_text(const std::string& pid, const char* name) {
  std::FILE* file = std::fopen(("/proc/" + pid + "/" + name).c_str(), "r");
  if (!file) return {};
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// The arguments of process `pid`; empty also while it is still becoming its program.
std::vector<std::string> command_line(const std::string& pid) {
  const std::string args = proc_text(pid, "cmdline");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < args.size();) {
    const std::size_t end = std::min(args.find('\0', at), args.size());
    out.push_back(args.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

// Whether process `pid` runs `program`: its command line names it (a stand-in as started, a
// script after its shell).
bool runs_program(const std::string& pid, const fs::path& program) {
  const std::vector<std::string> args = command_line(pid);
  return std::find(args.begin(), args.end(), program.string()) != args.end();
}

// Whether a child of this process may still run `program`: one that runs it, or one whose
// start is not through yet (the system lets the starter go on before the child's command
// line is in place).
bool child_may_run(const fs::path& program) {
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = proc_text(pid, "stat");
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 1));
    std::string state, parent;
    fields >> state >> parent;
    if (parent != self || state == "Z" || state == "X") continue;
    const std::vector<std::string> args = command_line(pid);
    if (args.empty() || runs_program(pid, program)) return true;
  }
  return false;
}

}  // namespace zelvin::tunneltest
