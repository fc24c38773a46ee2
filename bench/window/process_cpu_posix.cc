#include "bench/window/process_cpu.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelvin::bench {
namespace {

struct StatLine {
  std::uint32_t parent = 0;
  std::string name;
  double cpu_seconds = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ... utime stime ..." (fields 14 and 15, in
// clock ticks); the name may hold blanks and parentheses, so it ends at the last ')'.
bool read_stat(std::uint32_t pid, StatLine& out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return false;  // fields from "state" (3) on
  out.parent = static_cast<std::uint32_t>(std::stoul(fields[1]));
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  out.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
  return true;
}

// /proc/<pid>/statm: "size resident ..." in pages.
std::uint64_t resident_bytes(std::uint32_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(file >> size >> resident)) return 0;
  static const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return resident * page;
}

}  // namespace

TreeSnapshot snapshot_tree(std::uint32_t root) {
  std::map<std::uint32_t, StatLine> all;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    StatLine line;
    const auto pid = static_cast<std::uint32_t>(std::stoul(name));
    if (read_stat(pid, line)) all[pid] = line;
  }
  TreeSnapshot tree;
  for (const auto& [pid, line] : all) {
    // Walks up to the root; the table is a tree, so this ends.
    for (std::uint32_t up = pid; up != 0;) {
      if (up == root) {
        tree[pid] = {line.name, line.cpu_seconds, resident_bytes(pid)};
        break;
      }
      const auto found = all.find(up);
      if (found == all.end() || found->second.parent == up) break;
      up = found->second.parent;
    }
  }
  return tree;
}

std::vector<ProcessUse> cpu_between(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<ProcessUse> uses;
  for (const auto& [pid, now] : after) {
    const auto then = before.find(pid);
    const double start = then != before.end() && then->second.name == now.name ? then->second.cpu_seconds : 0;
    uses.push_back({pid, now.name, std::max(0.0, now.cpu_seconds - start)});
  }
  std::sort(uses.begin(), uses.end(), [](const ProcessUse& a, const ProcessUse& b) { return a.cpu_seconds > b.cpu_seconds; });
  return uses;
}

}  // namespace zelvin::bench
