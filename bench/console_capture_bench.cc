// Console capture of 1,000,000 lines from one child printing as fast as it can, against a
// plain drain of the same child, in the same run; and this program's peak resident memory
// after the captures. Both sides start the same child the same way and read its output
// pipe on one thread of this program: they differ only in what that thread does with the
// bytes (split, decode and keep the lines, or read and drop them as `cat > /dev/null`
// would).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/process.h"
#include "process/console_buffer.h"
#include "process/console_threads.h"

namespace {

using namespace zelvin;

constexpr const char* LINE = "[12:00:00] [Server thread/INFO]: Preparing spawn area, please wait...";
constexpr std::size_t LINES = 1000000;

platform::ProcessRequest printing_child() {
  platform::ProcessRequest request;
  request.program = "sh";
  request.args = {"-c", "yes '" + std::string(LINE) + "' | head -n " + std::to_string(LINES)};
  request.stdout_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Null;
  return request;
}

std::size_t drain(platform::PipeReader pipe) {
  std::size_t bytes = 0;
  std::string chunk;
  while (pipe.read_some(chunk) == platform::PipeReader::ReadStatus::Data) bytes += chunk.size();
  return bytes;
}

void BM_ConsoleCapture(benchmark::State& state) {
  for (auto _ : state) {
    Result<platform::Child> child = platform::start_process(printing_child());
    if (!child) {
      state.SkipWithError(child.error().c_str());
      return;
    }
    auto buffer = std::make_shared<process::ConsoleBuffer>();
    std::thread capture(&process::console_capture_thread, process::ConsoleFeed(buffer), std::move(*child->take_stdout()));
    capture.join();
    (void)child->wait();
    if (buffer->lock().end() != LINES) state.SkipWithError("not every line arrived");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_PlainDrain(benchmark::State& state) {
  const std::size_t expected = LINES * (std::string_view(LINE).size() + 1);
  for (auto _ : state) {
    Result<platform::Child> child = platform::start_process(printing_child());
    if (!child) {
      state.SkipWithError(child.error().c_str());
      return;
    }
    std::size_t bytes = 0;
    std::thread reader([&bytes](platform::PipeReader pipe) { bytes = drain(std::move(pipe)); },
                       std::move(*child->take_stdout()));
    reader.join();
    (void)child->wait();
    if (bytes != expected) state.SkipWithError("not every byte arrived");
  }
}

BENCHMARK(BM_ConsoleCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainDrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
