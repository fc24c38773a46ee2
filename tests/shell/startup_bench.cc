// Start-up benchmark: from starting the program to the page's first answered command,
// with the real page and the real dispatcher (an empty root in a temporary home), median
// of five runs. Run it under a display: xvfb-run -a shell_startup_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "shell/startup.h"
#include "shell/window_gtk.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;

// The measured program: the product's start-up, which says when the first answer has
// reached the page and then ends.
[[noreturn]] void first_answer_child() {
  shell::run_with({nullptr, [](shell::App& app) {
                     std::printf("opened\n");
                     std::fflush(stdout);
                     static_cast<shell::GtkWindowBackend&>(app.backend()).set_observer({[](double) {
                       std::printf("answered\n");
                       shell::end_process();
                     }, nullptr});
                   }});
  std::fprintf(stderr, "the window closed before any answer\n");
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--child") first_answer_child();
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;

  testkit::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    platform::ProcessRequest request;
    request.program = std::filesystem::read_symlink("/proc/self/exe").string();
    request.args = {"--child"};
    request.stderr_mode = platform::Stream::Inherit;
    const auto start = std::chrono::steady_clock::now();
    auto child = platform::start_process(request);
    if (!child) {
      std::fprintf(stderr, "cannot start: %s\n", child.error().c_str());
      return 1;
    }
    auto out = child->take_stdout();
    std::string line;
    const auto since_start = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const bool opened = out && out->read_line(line) == platform::PipeReader::ReadStatus::Data && line == "opened\n";
    const double window_open = since_start();
    const bool answered =
        opened && out->read_line(line) == platform::PipeReader::ReadStatus::Data && line == "answered\n";
    const double elapsed = since_start();
    child->wait();
    if (!answered) {
      std::fprintf(stderr, "run %d: no answer reached the page\n", i + 1);
      return 1;
    }
    std::printf("run %d: %.3f s (window created at %.3f s)\n", i + 1, elapsed, window_open);
    seconds.push_back(elapsed);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("start to first answered command, median of %d: %.3f s\n", runs, seconds[seconds.size() / 2]);
  return 0;
}
