#include "bench/window/console_soak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/bench_window.h"
#include "bench/window/process_cpu.h"
#include "core/json_text.h"

namespace zelvin::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* PRINTER = "lineserver";
constexpr std::size_t LINE_LENGTH = 100;

// The console's line count and the number of its last line.
constexpr const char* CONSOLE_STATE = R"js(
  const box = document.getElementById('console-output');
  const lines = box.querySelectorAll('[class^="console-line-"]');
  const last = lines[lines.length - 1];
  const found = last ? last.textContent.match(/tick (\d+)/) : null;
  return { lines: lines.length, last: found ? Number(found[1]) : 0 };
)js";

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool is_web_process(const std::string& name) { return name.starts_with("WebKitWebProc"); }

struct Sample {
  double at_seconds = 0;
  bool minute = false;     // a minute's line, with the CPU of that minute
  std::string label;       // what else it marks
};

struct Memory {
  std::uint64_t window = 0;
  std::uint64_t web = 0;
};

Memory memory_of(const TreeSnapshot& tree, std::uint32_t window_pid) {
  Memory memory;
  for (const auto& [pid, process] : tree) {
    if (pid == window_pid) memory.window = process.resident_bytes;
    else if (is_web_process(process.name)) memory.web += process.resident_bytes;
  }
  return memory;
}

std::string cpu_text(const TreeSnapshot& before, const TreeSnapshot& after, double seconds) {
  double total = 0;
  std::string parts;
  for (const auto& use : cpu_between(before, after)) {
    if (is_server(use.name)) continue;
    total += use.cpu_seconds;
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f %%", parts.empty() ? "" : ", ", use.name.c_str(),
                  100 * use.cpu_seconds / seconds);
    parts += part;
  }
  char text[256];
  std::snprintf(text, sizeof text, "CPU %.1f %% of one core (%s)", 100 * total / seconds, parts.c_str());
  return text;
}

std::vector<Sample> samples_for(const SoakOptions& options) {
  std::vector<Sample> samples;
  for (int minute = 1; minute <= options.minutes; ++minute) samples.push_back({minute * 60.0, true, ""});
  const double end = options.minutes * 60.0;
  for (const int lines : {50000, 500000}) {
    const double at = static_cast<double>(lines) / options.rate;
    if (at < end) samples.push_back({at, false, "after " + std::to_string(lines) + " lines"});
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.at_seconds < b.at_seconds; });
  return samples;
}

}  // namespace

void print_lines(int rate) {
  const auto start = Clock::now();
  std::string line;
  for (long long printed = 0;;) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto due = static_cast<long long>(elapsed * rate) + 1;
    for (; printed < due; ++printed) {
      char head[64];
      std::snprintf(head, sizeof head, "[Server thread/INFO]: tick %lld ", printed + 1);
      line = head;
      line.resize(LINE_LENGTH - 1, 'x');
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (std::fflush(stdout) != 0) std::_Exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int run_soak(const SoakOptions& options) {
  // Through a link named apart, so that its CPU is not counted as the window's.
  testkit::TempDir links;
  const std::filesystem::path printer = links.path() / PRINTER;
  std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), printer);
  Setting setting("exec '" + printer.string() + "' --print-lines " + std::to_string(options.rate) + "\n");
  std::printf("console soak: %d lines a second of %zu characters for %d minutes, acceleration %s; load average %s, %u cores\n",
              options.rate, LINE_LENGTH, options.minutes,
              options.acceleration.empty() ? "as the product sets it" : options.acceleration.c_str(),
              load_average().c_str(), std::thread::hardware_concurrency());
  std::fflush(stdout);

  Window window(setting, options.acceleration, false);
  window.until("shown");
  window.until("drawn");
  window.run(OPEN_CONSOLE);
  for (const std::string& script : options.page_scripts) window.run(script);
  const auto start = Clock::now();
  TreeSnapshot minute_before = snapshot_tree(window.pid());
  auto minute_start = start;
  std::vector<std::pair<std::string, Memory>> marks;
  for (const Sample& sample : samples_for(options)) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(sample.at_seconds)));
    const TreeSnapshot now = snapshot_tree(window.pid());
    const auto taken = Clock::now();
    const Memory memory = memory_of(now, window.pid());
    const json console = json::parse(window.run(CONSOLE_STATE));
    std::string what = sample.minute ? "minute " + std::to_string(static_cast<int>(sample.at_seconds / 60)) : sample.label;
    std::string cpu;
    if (sample.minute) {
      cpu = "; " + cpu_text(minute_before, now, std::chrono::duration<double>(taken - minute_start).count());
      minute_before = now;
      minute_start = taken;
    } else {
      marks.emplace_back(sample.label, memory);
    }
    std::printf("  %s: console at line %lld (%lld in the page)%s; resident: window %.1f MiB, web process %.1f MiB; load %s\n",
                what.c_str(), console.value("last", 0LL), console.value("lines", 0LL), cpu.c_str(), mib(memory.window),
                mib(memory.web), load_average().c_str());
    std::fflush(stdout);
  }
  if (marks.size() == 2) {
    std::printf("  growth from 50,000 to 500,000 lines: window %+.1f MiB, web process %+.1f MiB\n",
                mib(marks[1].second.window) - mib(marks[0].second.window),
                mib(marks[1].second.web) - mib(marks[0].second.web));
  }
  return 0;
}

}  // namespace zelvin::bench
