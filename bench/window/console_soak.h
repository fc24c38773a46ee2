#pragma once
// The console page under a busy server for a long while: a stand-in server prints `rate`
// lines a second of about 100 characters for `minutes` minutes, and every minute the
// benchmark prints the CPU that each of the window's processes used in that minute, the
// resident memory of the window's process and of its web process, and what the console
// shows. It also samples the memory after 50,000 and 500,000 lines.

#include <string>
#include <vector>

namespace zelvin::bench {

struct SoakOptions {
  int rate = 1000;
  int minutes = 10;
  std::string acceleration;
  std::vector<std::string> page_scripts;  // run in the page once the console shows its first line
};

int run_soak(const SoakOptions& options);

// The stand-in server itself: `rate` numbered lines a second on stdout, until killed.
[[noreturn]] void print_lines(int rate);

}  // namespace zelvin::bench
