// download_file of a large body (1 GiB; ZELVIN_BENCH_DOWNLOAD_BYTES overrides) from the
// loopback TLS server, against `curl -o` of the same address in the same run (each side a
// process of its own, so neither shares the server's process), and the peak resident
// memory of a process that does nothing but one download_file.
//
//   download_bench                      the comparison, then the figures and goals
//   download_bench --once URL DEST CA   one download in a fresh process (the memory probe)
//
// Run it from an optimized build (CMAKE_BUILD_TYPE=Release).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/http.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_server.h"

extern char** environ;

namespace {

using zelvin::testkit::TempDir;
using zelvin::testkit::TlsTestServer;

std::size_t body_size() {
  if (const char* text = std::getenv("ZELVIN_BENCH_DOWNLOAD_BYTES")) return std::strtoull(text, nullptr, 10);
  return std::size_t{1} << 30;
}

struct Measured {
  double seconds = 0;
  int status = -1;
};

// Runs a program to its end; its wall time.
Measured run_measured(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return m;
  int status = 0;
  waitpid(pid, &status, 0);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

struct Bench {
  TlsTestServer server;
  TempDir dir;
  std::string self;
  std::vector<double> download_rates, curl_rates;  // bytes per second, one per repetition

  Bench() {
    static const std::string block = [] {
      std::string b(1 << 20, '\0');
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + (i >> 9));
      return b;
    }();
    server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body_size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 const std::size_t at = offset % block.size();
                                 return sink.write(block.data() + at, std::min(length, block.size() - at));
                               });
    });
    server.start();
    zelvin::core::Environment env = zelvin::core::environment();
    env.ca_bundle = server.ca_bundle();
    zelvin::core::set_environment(env);
  }
  std::string url() const { return server.base_url() + "/big"; }
  std::filesystem::path dest() const { return dir.path() / "big.bin"; }
};

Bench* bench = nullptr;

void check_size(benchmark::State& state) {
  std::error_code ec;
  if (std::filesystem::file_size(bench->dest(), ec) != body_size()) state.SkipWithError("incomplete file");
  std::filesystem::remove(bench->dest(), ec);
}

// Both sides run as a fresh process against the same server, timed the same way.
void run_side(benchmark::State& state, const std::vector<std::string>& command, std::vector<double>& rates) {
  for (auto _ : state) {
    const Measured m = run_measured(command);
    if (m.status != 0) state.SkipWithError("the download failed");
    state.SetIterationTime(m.seconds);
    rates.push_back(body_size() / m.seconds);
    check_size(state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body_size()));
}

void BM_DownloadFile(benchmark::State& state) {
  run_side(state, {bench->self, "--once", bench->url(), bench->dest().string(), bench->server.ca_bundle().string()},
           bench->download_rates);
}

void BM_CurlCli(benchmark::State& state) {
  run_side(state, {"curl", "-sS", "--cacert", bench->server.ca_bundle().string(), "-o", bench->dest().string(), bench->url()},
           bench->curl_rates);
}

BENCHMARK(BM_DownloadFile)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CurlCli)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseManualTime();

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// This process's resident high-water mark in KiB. VmHWM belongs to the address space made
// at exec, unlike ru_maxrss, which keeps the spawning parent's figure across the exec.
long resident_high_water_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// Prints "BEFORE_KIB AFTER_KIB": the high-water mark before and after one download.
int download_once(const char* url, const char* dest, const char* ca) {
  zelvin::core::Environment env = zelvin::core::environment();
  env.ca_bundle = ca;
  zelvin::core::set_environment(env);
  const long before = resident_high_water_kib();
  zelvin::Result<void> done = zelvin::core::download_file(url, dest);
  if (!done) std::fprintf(stderr, "%s\n", done.error().c_str());
  std::printf("%ld %ld\n", before, resident_high_water_kib());
  return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--once") == 0) return download_once(argv[2], argv[3], argv[4]);

  // The machine's load drifts during a run: interleave the two sides' repetitions.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Bench state;
  bench = &state;
  state.self = std::filesystem::canonical("/proc/self/exe").string();
  benchmark::RunSpecifiedBenchmarks();

  zelvin::platform::ProcessRequest probe;
  probe.program = state.self;
  probe.args = {"--once", state.url(), state.dest().string(), state.server.ca_bundle().string()};
  zelvin::Result<zelvin::platform::RunOutput> probed = zelvin::platform::run_to_completion(probe);
  long before_kib = -1, after_kib = -1;
  if (probed) std::sscanf(probed->stdout_text.c_str(), "%ld %ld", &before_kib, &after_kib);
  std::error_code ec;
  std::filesystem::remove(state.dest(), ec);
  constexpr double MiB = 1024.0 * 1024.0;
  std::printf("\nbody: %.0f MiB\n", body_size() / MiB);
  const double ours = median(state.download_rates), curl = median(state.curl_rates);
  std::printf("median of %zu runs: download_file %.1f MiB/s, curl -o %.1f MiB/s, ratio %.2fx (goal >= 0.90x)\n",
              state.download_rates.size(), ours / MiB, curl / MiB, ours / curl);
  std::printf("peak RSS of a process running one download_file: %.1f MiB (%.1f MiB before it; goal <= 64 MiB)%s\n",
              after_kib / 1024.0, before_kib / 1024.0, probed && probed->status.success() ? "" : " FAILED");
  benchmark::Shutdown();
  return 0;
}
