// 100 start/stop cycles of a server whose start.bat leaves a child of its own running:
// the time of a cycle, and what is left afterwards (processes of the servers, zombies of
// ours, file descriptors of this program).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/server_meta.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_root.h"

namespace {

using namespace zelvin;
namespace fs = std::filesystem;

// The grandchild: an unusual sleep, so it can be told from any other process.
constexpr const char* GRANDCHILD = "sleep 6007.25";

// A /proc file read with the C library: a stream throws when the process goes mid-read.
std::string proc_file(const fs::path& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

std::size_t open_fds() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

struct Leftovers {
  int servers = 0;      // the cmd stand-in's sh running start.bat, not a zombie
  int grandchildren = 0;
  int our_zombies = 0;  // ended children of this program not reaped
};

Leftovers leftovers() {
  Leftovers left;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = proc_file(entry.path() / "stat");
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) continue;
    const char state = stat[paren + 2];
    const std::string ppid = stat.substr(paren + 4, stat.find(' ', paren + 4) - (paren + 4));
    if (state == 'Z') {
      if (ppid == me) ++left.our_zombies;
      continue;
    }
    std::string cmdline = proc_file(entry.path() / "cmdline");
    for (char& c : cmdline) {
      if (c == '\0') c = ' ';
    }
    if (cmdline.find(GRANDCHILD) != std::string::npos) ++left.grandchildren;
    if (cmdline.find("./start.bat") != std::string::npos) ++left.servers;
  }
  return left;
}

bool settle(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void BM_StartStopCycles(benchmark::State& state) {
  testkit::TempRoot root;
  testkit::FakePrograms programs;
  programs.write_program("cmd", R"([ "$3" = '.\start.bat' ] || exit 64
exec sh ./start.bat)");
  const fs::path folder = root.servers() / "srv";
  fs::create_directories(folder);
  (void)core::write_meta(folder, json{{"name", "srv"}, {"game", "palworld"}, {"status", "offline"}});
  std::ofstream(folder / "start.bat") << GRANDCHILD << " &\necho started\nread line\necho \"$line\"\n";

  // One cycle first, so that what the first start sets up once (the registry, the
  // reaper threads' first use) isn't counted as a leak.
  (void)process::start_server("srv", false);
  (void)process::stop_server("srv");
  settle([] { return leftovers().servers == 0 && leftovers().grandchildren == 0; });
  const std::size_t fds_before = open_fds();

  int cycles = 0;
  for (auto _ : state) {
    if (!process::start_server("srv", false)) state.SkipWithError("start failed");
    if (!process::stop_server("srv")) state.SkipWithError("stop failed");
    ++cycles;
  }
  settle([&] {
    const Leftovers left = leftovers();
    return left.servers == 0 && left.grandchildren == 0 && left.our_zombies == 0 && open_fds() <= fds_before;
  });
  const Leftovers left = leftovers();
  state.counters["cycles"] = cycles;
  state.counters["servers_left"] = left.servers;
  state.counters["grandchildren_left"] = left.grandchildren;
  state.counters["our_zombies"] = left.our_zombies;
  state.counters["fds_leaked"] = static_cast<double>(open_fds()) - static_cast<double>(fds_before);
}

BENCHMARK(BM_StartStopCycles)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
