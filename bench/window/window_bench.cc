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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/window/process_cpu.h"
#include "bench/window/window_child.h"
#include "core/json_text.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;
using Clock = std::chrono::steady_clock;

constexpr const char* SERVER = "Bench";
constexpr int BURST_LINES = 5000;

// cmd as the server's start uses it ("/C call <folder>/start.bat"), run with sh.
constexpr const char* FAKE_CMD = R"sh(#!/bin/sh
[ "$1" = /C ] && [ "$2" = call ] || exit 64
exec sh "$3"
)sh";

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

constexpr const char* RECORD = R"({
  "game": "palworld",
  "max_players": 8,
  "name": "Bench",
  "network": "playit",
  "ram": 16,
  "server_type": "Palworld Dédié",
  "status": "offline",
  "version": "latest"
})";

constexpr const char* NO_ANIMATIONS = "*, *::before, *::after { animation: none !important; }";

// Adds a style sheet to the page; its text is JSON, so any CSS goes through unchanged.
std::string add_style(const std::string& css) {
  return "const style = document.createElement('style'); style.textContent = " + json(css).dump() +
         "; document.head.append(style);";
}

constexpr const char* OPEN_CONSOLE = R"js(
  const until = async (check) => {
    const end = performance.now() + 30000;
    while (!check()) {
      if (performance.now() > end) throw new Error('timed out');
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  document.querySelector('#dashboard-server-list .server-card[data-server-name="Bench"]').click();
  await until(() => document.querySelector('#page-server-detail.active'));
  document.getElementById('btn-start-server').click();
  await until(() => [...document.querySelectorAll('#console-output > div')].some((n) => n.textContent.includes('tick')));
  return document.getElementById('server-page-badge').textContent;
)js";

// Waits for the burst's last line; meanwhile a 5 ms timer measures the page's longest pause.
constexpr const char* AWAIT_BURST = R"js(
  const box = document.getElementById('console-output');
  const beat = { longest: 0, last: performance.now() };
  const timer = setInterval(() => {
    const now = performance.now();
    beat.longest = Math.max(beat.longest, now - beat.last);
    beat.last = now;
  }, 5);
  const last = (records) => records.some((r) => [...r.addedNodes].some((n) => n.textContent.endsWith('burst line 5000')));
  const came = await new Promise((resolve) => {
    const watch = new MutationObserver((records) => { if (last(records)) { watch.disconnect(); resolve(true); } });
    watch.observe(box, { childList: true });
    setTimeout(() => { watch.disconnect(); resolve(false); }, 30000);
  });
  if (!came) throw new Error('no burst within 30 s; last line: ' + (box.lastElementChild || {}).textContent);
  await new Promise((r) => setTimeout(r, 500));
  clearInterval(timer);
  return { longest_pause_ms: Math.round(beat.longest), lines: box.children.length };
)js";

std::string one_line(std::string script) {
  std::replace(script.begin(), script.end(), '\n', ' ');
  return script;
}

struct Options {
  int runs = 3;
  int seconds = 30;
  std::string acceleration;
  bool no_animations = false;
  std::string page_style;
  std::string only = "idle,console,burst,startup";
  bool wants(const std::string& name) const { return ("," + only + ",").find("," + name + ",") != std::string::npos; }
};

struct Setting {
  testkit::TempDir home;
  std::filesystem::path root = home.path() / "root";
  std::filesystem::path bin = home.path() / "bin";
  std::filesystem::path server_dir = root / "servers" / SERVER;

  Setting() {
    std::filesystem::create_directories(server_dir);
    std::filesystem::create_directories(bin);
    std::ofstream(server_dir / "zelvin.json") << RECORD;
    std::ofstream(server_dir / "start.bat") << SERVER_SCRIPT;
    std::ofstream(bin / "cmd") << FAKE_CMD;
    std::filesystem::permissions(bin / "cmd", std::filesystem::perms::owner_all);
  }
  void reset_record() const { std::ofstream(server_dir / "zelvin.json") << RECORD; }
};

// One window process: its lines read as they come, page scripts sent to it.
class Window {
 public:
  Window(const Setting& setting, const Options& options, bool bare) : start_(Clock::now()) {
    platform::ProcessRequest request;
    request.program = std::filesystem::read_symlink("/proc/self/exe").string();
    request.args = {bare ? "--bare-window" : "--product-window", options.acceleration};
    request.stdin_mode = platform::Stream::Pipe;
    request.stderr_mode = platform::Stream::Null;
    const char* path = std::getenv("PATH");
    request.extra_env = {{"HOME", setting.home.path().string()},
                         {"XDG_DATA_HOME", (setting.home.path() / "data").string()},
                         {"XDG_CACHE_HOME", (setting.home.path() / "cache").string()},
                         {"ZELVIN_BENCH_ROOT", setting.root.string()},
                         {"PATH", setting.bin.string() + ":" + (path ? path : "/usr/bin:/bin")}};
    auto child = platform::start_process(request);
    if (!child) fail("cannot start the window: " + child.error());
    child_.emplace(std::move(*child));
    out_.emplace(std::move(*child_->take_stdout()));
    in_.emplace(std::move(*child_->take_stdin()));
  }
  ~Window() {
    child_->end_tree();
    child_->wait();
  }

  std::uint32_t pid() const { return child_->pid(); }

  // Seconds from the start of the process until it says `what`.
  double until(const std::string& what) {
    const std::string line = next_line();
    if (line != what) fail("expected " + what + ", the window said: " + line);
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  void send(const std::string& script) {
    if (!in_->write_all(one_line(script) + "\n")) fail("the window no longer reads its input");
  }
  // The page's answer (JSON text) to the script sent last.
  std::string answer() {
    const std::string line = next_line();
    if (!line.starts_with("ok ")) fail("the page failed: " + line);
    return line.substr(3);
  }
  std::string run(const std::string& script) {
    send(script);
    return answer();
  }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    std::_Exit(1);
  }
  std::string next_line() {
    std::string line;
    if (out_->read_line(line) != platform::PipeReader::ReadStatus::Data) fail("the window ended");
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  Clock::time_point start_;
  std::optional<platform::Child> child_;
  std::optional<platform::PipeReader> out_;
  std::optional<platform::PipeWriter> in_;
};

bool is_server(const std::string& name) { return name == "sh" || name == "sleep" || name == "cmd"; }

// Prints what each process used and returns the window's total in % of one core.
double report(const std::string& label, const std::vector<bench::ProcessUse>& uses, double seconds, bool as_time) {
  double window = 0;
  std::string parts;
  for (const auto& use : uses) {
    if (is_server(use.name)) continue;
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

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--product-window") bench::run_product_window(argc > 2 ? argv[2] : "");
  if (argc >= 2 && std::string(argv[1]) == "--bare-window") bench::run_bare_window(argc > 2 ? argv[2] : "");

  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) options.runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--seconds" && has_value) options.seconds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--acceleration" && has_value) options.acceleration = argv[++i];
    else if (arg == "--no-animations") options.no_animations = true;
    else if (arg == "--page-style" && has_value) options.page_style = argv[++i];
    else if (arg == "--only" && has_value) options.only = argv[++i];
    else {
      std::fprintf(stderr, "usage: window_bench [--runs N] [--seconds S] [--acceleration always|never|on-demand] "
                           "[--no-animations] [--page-style CSS] [--only idle,console,hidden,burst,startup]\n");
      return 2;
    }
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "window_bench needs a display: xvfb-run -a -s \"-screen 0 1920x1080x24\" window_bench\n");
    return 2;
  }
  Setting setting;
  std::string extras = options.no_animations ? ", animations off" : "";
  if (!options.page_style.empty()) extras += ", page style " + options.page_style;
  std::printf("window_bench: %d run(s), %d s each, acceleration %s%s; load average %s, %u cores\n", options.runs,
              options.seconds, options.acceleration.empty() ? "as the product sets it" : options.acceleration.c_str(),
              extras.c_str(), load_average().c_str(), std::thread::hardware_concurrency());

  std::map<std::string, std::vector<double>> results;
  for (int run = 1; run <= options.runs; ++run) {
    std::printf("run %d\n", run);
    if (options.wants("idle")) {
      setting.reset_record();
      Window window(setting, options, false);
      open_dashboard(window, options);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      results["dashboard idle, % of one core"].push_back(measure(window, options.seconds, "dashboard idle"));
    }
    if (options.wants("console") || options.wants("hidden") || options.wants("burst")) {
      setting.reset_record();
      Window window(setting, options, false);
      open_dashboard(window, options);
      window.run(OPEN_CONSOLE);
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
        Window window(setting, options, bare);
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
