// get_server_logs handing 5,000 new lines (a full buffer) to the page: the median time of
// one call, record read included. And a console of long lines: the memory one call takes
// at its peak, the answer's text included, against the bytes it hands over.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "core/json_text.h"
#include "core/server_meta.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/support/temp_root.h"

namespace {

// Heap bytes in use and the most in use since the last reset, counted by the allocation
// functions below.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_allocation(std::size_t size) {
  constexpr std::size_t HEAD = alignof(std::max_align_t);
  auto* block = static_cast<unsigned char*>(std::malloc(size + HEAD));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = heap_in_use += size;
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return block + HEAD;
}

void counted_release(void* pointer) {
  if (!pointer) return;
  constexpr std::size_t HEAD = alignof(std::max_align_t);
  auto* block = static_cast<unsigned char*>(pointer) - HEAD;
  heap_in_use -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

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

// 5,000 lines of 64 KiB printed since the last poll; the buffer keeps what its bounds allow.
void BM_PollOfLongLinesPeakMemory(benchmark::State& state) {
  testkit::TempRoot root;
  const std::filesystem::path folder = root.servers() / "long";
  std::filesystem::create_directories(folder);
  (void)core::write_meta(folder, json{{"name", "long"}, {"game", "palworld"}, {"status", "online"}});

  const std::optional<process::StartId> start = process::reserve_server_name("long");
  process::RunningServer entry;
  entry.console = std::make_shared<process::ConsoleBuffer>();
  entry.start = *start;
  process::enter_running_server("long", entry);

  const std::string line(process::MAX_CONSOLE_LINE_BYTES, 'x');
  double handed_mb = 0, peak_mb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    process::set_log_cursor("long", process::LogCursor{*start, 0});
    for (int i = 0; i < 5000; ++i) entry.console->push(line);
    state.ResumeTiming();
    const std::size_t before = heap_in_use.load();
    heap_peak = before;
    std::size_t handed = 0;
    {
      Result<json> lines = process::get_server_logs("long");
      const std::string answer = core::render_compact(*lines);
      for (const json& l : *lines) handed += l.get_ref<const std::string&>().size();
      benchmark::DoNotOptimize(answer.data());
    }
    handed_mb = handed / 1048576.0;
    peak_mb = (heap_peak.load() - before) / 1048576.0;
  }
  state.counters["handed_MB"] = handed_mb;
  state.counters["peak_MB"] = peak_mb;
  state.counters["peak_per_handed"] = handed_mb > 0 ? peak_mb / handed_mb : 0;
  (void)process::take_running_server("long");
}

BENCHMARK(BM_PollOfLongLinesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
