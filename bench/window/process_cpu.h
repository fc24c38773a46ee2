#pragma once
// CPU time of a process tree, read from the system's process table: one snapshot holds
// every process below a root (the root included) with the CPU time it has used so far and
// its resident memory.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelvin::bench {

struct ProcessTime {
  std::string name;      // the program's short name, as the process table gives it
  double cpu_seconds = 0;  // user and system time since the process began
  std::uint64_t resident_bytes = 0;
};

using TreeSnapshot = std::map<std::uint32_t, ProcessTime>;  // by process id

TreeSnapshot snapshot_tree(std::uint32_t root);

struct ProcessUse {
  std::uint32_t pid = 0;
  std::string name;
  double cpu_seconds = 0;  // used between the two snapshots
};

// What each process of `after` used since `before` (a process new in `after` counts from
// its start), largest first.
std::vector<ProcessUse> cpu_between(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace zelvin::bench
