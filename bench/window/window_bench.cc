// The real window under a virtual display, run by hand (not a test):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/window_bench [options]
// It opens the product's window on a seeded root (one Palworld server whose start.bat
// prints a line a second, started through a stand-in cmd on PATH) and prints the CPU that
// each process of the window uses: the dashboard idle, the console page of the running
// server, and one poll that hands over a 5,000-line burst (with the page's longest pause).
// Then the start-up: the window mapped and the dashboard drawn, next to a bare WebKitGTK
// window opening a one-line page, both started alternately in the same run.
//   --runs N          repeats of each case (3)
//   --seconds S       length of each CPU measurement (30)
//   --acceleration P  the hardware-acceleration policy of both windows: always, never,
//                     on-demand (without it each keeps its own: the product's, WebKit's)
//   --no-animations   the page's animations switched off (to see what they cost)
//   --page-style CSS  a style sheet added to the page (to try a remedy)
//   --only CASES      comma-separated among idle,console,hidden,burst,startup (all but
//                     hidden: the console page with the window hidden)
//   --soak N,M        instead of all that, the console page with a server printing N lines
//                     a second for M minutes (console_soak.h); --page-style applies to it too
//   --page-script F   with --soak: the body of an async function run in the page once the
//                     console shows its first line (to try a remedy)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/bench_window.h"
#include "bench/window/console_soak.h"
#include "bench/window/process_cpu.h"
#include "bench/window/window_child.h"
#include "core/json_text.h"

namespace {

using namespace zelvin;
using bench::Setting;
using bench::Window;
using Clock = std::chrono::steady_clock;

// A line a second; the lines of a burst when the benchmark leaves a file named "burst".
constexpr const char* SERVER_SCRIPT = R"sh(i=0
while :; do
  i=$((i + 1))
  echo "[Server thread/INFO]: tick $i"
  if [ -f burst ]; then
    rm -f burst
    n=1
    while [ "$n" -le 5000 ]; do echo "[Server thread/INFO]: burst line $n"; n=$((n + 1)); done
  fi
  sleep 1
done
)sh";

constexpr const char* NO_ANIMATIONS = "*, *::before, *::after { animation: none !important; }";

std::string read_text(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) bench::fail(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Adds a style sheet to the page; its text is JSON, so any CSS goes through unchanged.
std::string add_style(const std::string& css) {
  return "const style = document.createElement('style'); style.textContent = " + json(css).dump() +
         "; document.head.append(style);";
}

// Waits for the burst's last line; meanwhile a 5 ms timer measures the page's longest pause.
constexpr const char* AWAIT_BURST = R"js(
  const box = document.getElementById('console-output');
  const beat = { longest: 0, last: performance.now() };
  const timer = setInterval(() => {
    const now = performance.now();
    beat.longest = Math.max(beat.longest, now - beat.last);
    beat.last = now;
  }, 5);
  const last = (records) => records.some((r) => [...r.addedNodes].some((n) => n.textContent.includes('burst line 5000')));
  const came = await new Promise((resolve) => {
    const watch = new MutationObserver((records) => { if (last(records)) { watch.disconnect(); resolve(true); } });
    watch.observe(box, { childList: true, subtree: true });
    setTimeout(() => { watch.disconnect(); resolve(false); }, 30000);
  });
  const lines = () => box.querySelectorAll('[class^="console-line-"]');
  if (!came) throw new Error('no burst within 30 s; last line: ' + ([...lines()].at(-1) || {}).textContent);
  await new Promise((r) => setTimeout(r, 500));
  clearInterval(timer);
  return { longest_pause_ms: Math.round(beat.longest), lines: lines().length };
)js";

struct Options {
  int runs = 3;
  int seconds = 30;
  std::string acceleration;
  bool no_animations = false;
  std::string page_style;
  std::string only = "idle,console,burst,startup";
  bool wants(const std::string& name) const { return ("," + only + ",").find("," + name + ",") != std::string::npos; }
};


// Prints what each process used and returns the window's total in % of one core.
double report(const std::string& label, const std::vector<bench::ProcessUse>& uses, double seconds, bool as_time) {
  double window = 0;
  std::string parts;
  for (const auto& use : uses) {
    if (bench::is_server(use.name)) continue;
    window += use.cpu_seconds;
    if (use.cpu_seconds <= 0) continue;
    char part[128];
    if (as_time) std::snprintf(part, sizeof part, "%s%s %.2f s", parts.empty() ? "" : ", ", use.name.c_str(), use.cpu_seconds);
    else std::snprintf(part, sizeof part, "%s%s %.2f %%", parts.empty() ? "" : ", ", use.name.c_str(), 100 * use.cpu_seconds / seconds);
    parts += part;
  }
  if (as_time) std::printf("  %s: window %.2f s of CPU over %.1f s (%s)\n", label.c_str(), window, seconds, parts.c_str());
  else std::printf("  %s: window %.2f %% of one core (%s)\n", label.c_str(), 100 * window / seconds, parts.c_str());
  std::fflush(stdout);
  return as_time ? window : 100 * window / seconds;
}

double measure(const Window& window, int seconds, const std::string& label) {
  const auto before = bench::snapshot_tree(window.pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = bench::snapshot_tree(window.pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return report(label, bench::cpu_between(before, after), elapsed, false);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void open_dashboard(Window& window, const Options& options) {
  window.until("shown");
  window.until("drawn");
  if (options.no_animations) window.run(add_style(NO_ANIMATIONS));
  if (!options.page_style.empty()) window.run(add_style(options.page_style));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--product-window") bench::run_product_window(argc > 2 ? argv[2] : "");
  if (argc >= 2 && std::string(argv[1]) == "--bare-window") bench::run_bare_window(argc > 2 ? argv[2] : "");
  if (argc == 3 && std::string(argv[1]) == "--print-lines") bench::print_lines(std::max(1, std::atoi(argv[2])));

  Options options;
  bench::SoakOptions soak;
  soak.rate = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) options.runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--seconds" && has_value) options.seconds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--acceleration" && has_value) options.acceleration = argv[++i];
    else if (arg == "--no-animations") options.no_animations = true;
    else if (arg == "--page-style" && has_value) options.page_style = argv[++i];
    else if (arg == "--page-script" && has_value) soak.page_scripts.push_back(read_text(argv[++i]));
    else if (arg == "--only" && has_value) options.only = argv[++i];
    else if (arg == "--soak" && has_value && std::sscanf(argv[i + 1], "%d,%d", &soak.rate, &soak.minutes) == 2) ++i;
    else {
      std::fprintf(stderr, "usage: window_bench [--runs N] [--seconds S] [--acceleration always|never|on-demand] "
                           "[--no-animations] [--page-style CSS] [--only idle,console,hidden,burst,startup] "
                           "[--soak LINES_A_SECOND,MINUTES [--page-script FILE]]\n");
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "window_bench needs a display: xvfb-run -a -s \"-screen 0 1920x1080x24\" window_bench\n");
    return 2;
  }
  if (soak.rate > 0) {
    soak.acceleration = options.acceleration;
    if (!options.page_style.empty()) soak.page_scripts.insert(soak.page_scripts.begin(), add_style(options.page_style));
    return bench::run_soak(soak);
  }
  Setting setting(SERVER_SCRIPT);
  std::string extras = options.no_animations ? ", animations off" : "";
  if (!options.page_style.empty()) extras += ", page style " + options.page_style;
  std::printf("window_bench: %d run(s), %d s each, acceleration %s%s; load average %s, %u cores\n", options.runs,
              options.seconds, options.acceleration.empty() ? "as the product sets it" : options.acceleration.c_str(),
              extras.c_str(), bench::load_average().c_str(), std::thread::hardware_concurrency());

  std::map<std::string, std::vector<double>> results;
  for (int run = 1; run <= options.runs; ++run) {
    std::printf("run %d\n", run);
    if (options.wants("idle")) {
      setting.reset_record();
      Window window(setting, options.acceleration, false);
      open_dashboard(window, options);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      results["dashboard idle, % of one core"].push_back(measure(window, options.seconds, "dashboard idle"));
    }
    if (options.wants("console") || options.wants("hidden") || options.wants("burst")) {
      setting.reset_record();
      Window window(setting, options.acceleration, false);
      open_dashboard(window, options);
      window.run(bench::OPEN_CONSOLE);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      if (options.wants("console")) {
        results["console page, line a second, % of one core"].push_back(
            measure(window, options.seconds, "console page, a line a second"));
      }
      if (options.wants("hidden")) {
        window.run("!hide");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        results["console page, window hidden, % of one core"].push_back(
            measure(window, options.seconds, "console page, window hidden"));
        window.run("!show");
        std::this_thread::sleep_for(std::chrono::seconds(2));
      }
      if (options.wants("burst")) {
        window.send(AWAIT_BURST);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto before = bench::snapshot_tree(window.pid());
        const auto start = Clock::now();
        std::ofstream(setting.server_dir / "burst") << "";
        const std::string page = window.answer();
        const auto after = bench::snapshot_tree(window.pid());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        results["5,000-line burst, window CPU s"].push_back(
            report("5,000-line burst", bench::cpu_between(before, after), elapsed, true));
        std::printf("    page: %s\n", page.c_str());
        const auto at = page.find("\"longest_pause_ms\":");
        if (at != std::string::npos) results["5,000-line burst, page's longest pause ms"].push_back(std::atof(page.c_str() + at + 19));
      }
    }
    if (options.wants("startup")) {
      for (const bool bare : {true, false}) {
        setting.reset_record();
        Window window(setting, options.acceleration, bare);
        const double shown = window.until("shown");
        const double drawn = window.until("drawn");
        const std::string who = bare ? "bare window, one-line page" : "product window, dashboard";
        std::printf("  start-up, %s: shown %.3f s, drawn %.3f s\n", who.c_str(), shown, drawn);
        results["start-up, " + who + " drawn, s"].push_back(drawn);
        results["start-up, " + who + " shown, s"].push_back(shown);
      }
    }
  }
  std::printf("medians of %d run(s):\n", options.runs);
  for (const auto& [name, values] : results) std::printf("  %s: %.3f\n", name.c_str(), median(values));
  const auto bare = results.find("start-up, bare window, one-line page drawn, s");
  const auto product = results.find("start-up, product window, dashboard drawn, s");
  if (bare != results.end() && product != results.end()) {
    std::printf("  dashboard drawn / bare page drawn: %.2f\n", median(product->second) / median(bare->second));
  }
  return 0;
}
