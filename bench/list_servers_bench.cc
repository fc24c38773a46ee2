// list_servers over 500 server folders, against a plain read-and-parse loop over the same
// records in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/server_meta.h"

namespace {

namespace fs = std::filesystem;
using zelvin::json;

constexpr int SERVERS = 500;

// A root with SERVERS game servers, made once for the whole run and removed at its end.
class BenchRoot {
 public:
  BenchRoot() {
    std::string pattern = (fs::temp_directory_path() / "zelvin-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    zelvin::core::Environment env = zelvin::core::product_environment();
    env.root = dir_;
    env.use_services_base("https://127.0.0.1:9");
    zelvin::core::set_environment(env);

    for (int i = 0; i < SERVERS; ++i) {
      const std::string name = "Serveur-" + std::to_string(i);
      const fs::path folder = dir_ / "servers" / name;
      fs::create_directories(folder);
      const json record = {{"name", name},          {"game", i % 2 ? "minecraft" : "palworld"},
                           {"version", "1.21.4"},   {"server_type", "Paper"},
                           {"ram", 4},              {"max_players", 20},
                           {"status", "offline"},   {"network", "playit"},
                           {"created_at", 1700000000 + i}, {"playit_address", "abc.playit.gg:12345"}};
      std::ofstream(folder / "zelvin.json", std::ios::binary) << zelvin::core::meta_text(record);
    }
  }
  ~BenchRoot() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path servers() const { return dir_ / "servers"; }

 private:
  fs::path dir_;
};

BenchRoot& bench_root() {
  static BenchRoot root;
  return root;
}

void BM_ListServers(benchmark::State& state) {
  bench_root();
  for (auto _ : state) {
    json list = zelvin::app::list_servers();
    if (list.size() != SERVERS) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * SERVERS);
}
BENCHMARK(BM_ListServers)->Unit(benchmark::kMillisecond);

void BM_PlainReadAndParse(benchmark::State& state) {
  const fs::path servers = bench_root().servers();
  for (auto _ : state) {
    json list = json::array();
    for (const fs::directory_entry& entry : fs::directory_iterator(servers)) {
      std::ifstream in(entry.path() / "zelvin.json", std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      list.push_back(json::parse(text.str()));
    }
    if (list.size() != SERVERS) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * SERVERS);
}
BENCHMARK(BM_PlainReadAndParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
