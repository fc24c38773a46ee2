// Console capture of 1,000,000 lines from one child printing as fast as it can, against
// `cat` draining the same child to /dev/null, in the same run; and this program's peak
// resident memory after the captures.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/process.h"
#include "process/console_buffer.h"
#include "process/console_threads.h"

namespace {

using namespace zelvin;

constexpr const char* CHILD =
    "yes '[12:00:00] [Server thread/INFO]: Preparing spawn area, please wait...' | head -n 1000000";

platform::ProcessRequest shell(const std::string& script) {
  platform::ProcessRequest request;
  request.program = "sh";
  request.args = {"-c", script};
  request.stdout_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Null;
  return request;
}

void BM_ConsoleCapture(benchmark::State& state) {
  for (auto _ : state) {
    Result<platform::Child> child = platform::start_process(shell(CHILD));
    if (!child) {
      state.SkipWithError(child.error().c_str());
      return;
    }
    auto buffer = std::make_shared<process::ConsoleBuffer>();
    std::thread capture(&process::console_capture_thread, buffer, std::move(*child->take_stdout()));
    capture.join();
    (void)child->wait();
    if (buffer->lock().end() != 1000000) state.SkipWithError("not every line arrived");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CatToDevNull(benchmark::State& state) {
  for (auto _ : state) {
    platform::ProcessRequest request = shell(std::string(CHILD) + " | cat > /dev/null");
    request.stdout_mode = platform::Stream::Null;
    Result<platform::RunOutput> run = platform::run_to_completion(request);
    if (!run) state.SkipWithError(run.error().c_str());
  }
}

BENCHMARK(BM_ConsoleCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
