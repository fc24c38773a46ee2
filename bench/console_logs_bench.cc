// get_server_logs handing 5,000 new lines (a full buffer) to the page: the median time of
// one call, record read included.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "core/server_meta.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/support/temp_root.h"

namespace {

using namespace zelvin;

void BM_GetServerLogs5000(benchmark::State& state) {
  testkit::TempRoot root;
  const std::filesystem::path folder = root.servers() / "srv";
  std::filesystem::create_directories(folder);
  (void)core::write_meta(folder, json{{"name", "srv"}, {"game", "palworld"}, {"status", "online"}});

  const std::optional<process::StartId> start = process::reserve_server_name("srv");
  process::RunningServer entry;
  entry.console = std::make_shared<process::ConsoleBuffer>();
  entry.start = *start;
  process::enter_running_server("srv", entry);
  process::set_log_cursor("srv", process::LogCursor{*start, 0});

  std::uint64_t next = 0;
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 5000; ++i) {
      entry.console->push("[12:00:00] [Server thread/INFO]: line " + std::to_string(next++) + " of the console");
    }
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    Result<json> lines = process::get_server_logs("srv");
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    if (!lines || lines->size() != 5000) state.SkipWithError("not 5000 lines");
    benchmark::DoNotOptimize(lines);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  (void)process::take_running_server("srv");
}

BENCHMARK(BM_GetServerLogs5000)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
