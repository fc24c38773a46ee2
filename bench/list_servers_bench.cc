// list_servers over 50, 500 and 5,000 server folders, against a plain read-and-parse loop
// over the same records in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/registry_commands.h"
#include "core/environment.h"
#include "core/server_meta.h"

namespace {

namespace fs = std::filesystem;
using zelvin::json;

// A root with `servers` game servers, made once for the whole run and removed at its end.
class BenchRoot {
 public:
  explicit BenchRoot(int servers) {
    std::string pattern = (fs::temp_directory_path() / "zelvin-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    for (int i = 0; i < servers; ++i) {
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

  // Makes this root the one the commands use.
  void use() const {
    zelvin::core::Environment env = zelvin::core::product_environment();
    env.root = dir_;
    env.use_services_base("https://127.0.0.1:9");
    zelvin::core::set_environment(env);
  }

 private:
  fs::path dir_;
};

// One root per size, shared by both benchmarks of that size.
const BenchRoot& bench_root(int servers) {
  static std::map<int, std::unique_ptr<BenchRoot>> roots;
  std::unique_ptr<BenchRoot>& root = roots[servers];
  if (!root) root = std::make_unique<BenchRoot>(servers);
  return *root;
}

void BM_ListServers(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  bench_root(count).use();
  for (auto _ : state) {
    json list = zelvin::app::list_servers();
    if (list.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListServers)->Unit(benchmark::kMillisecond)->Arg(50)->Arg(500)->Arg(5000);

void BM_PlainReadAndParse(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const fs::path servers = bench_root(count).servers();
  for (auto _ : state) {
    json list = json::array();
    for (const fs::directory_entry& entry : fs::directory_iterator(servers)) {
      std::ifstream in(entry.path() / "zelvin.json", std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      list.push_back(json::parse(text.str()));
    }
    if (list.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainReadAndParse)->Unit(benchmark::kMillisecond)->Arg(50)->Arg(500)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
