#include "core/environment.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system.h"

namespace zelvin::core {

void Environment::use_services_base(const std::string& base) {
  for (std::string* service :
       {&services.mojang_meta, &services.paper, &services.fabric_meta, &services.forge_files, &services.forge_maven,
        &services.adoptium, &services.steamcmd, &services.vcredist, &services.directx, &services.docker_download,
        &services.playit_release, &services.playit_api}) {
    *service = base;
  }
}

Environment product_environment() {
  Environment env;
#ifdef _WIN32
  env.root = std::filesystem::path(L"C:\\Zelvin");
  env.docker.docker_cli = std::filesystem::path(L"C:\\Program Files\\Docker\\Docker\\resources\\bin\\docker.exe");
  env.docker.docker_desktop = std::filesystem::path(L"C:\\Program Files\\Docker\\Docker\\Docker Desktop.exe");
  env.system_dll_folder = std::filesystem::path(L"C:\\Windows\\System32");
#else
  env.root = platform::home_dir() / "Zelvin";
#endif
  return env;
}

namespace {

// Every value ever installed stays alive, so a reference handed out by environment() is
// never left dangling by a later set_environment().
struct Store {
  std::mutex mutex;
  std::vector<std::unique_ptr<const Environment>> kept;
  std::atomic<const Environment*> current{nullptr};
};

Store& store() {
  static Store* instance = new Store;
  return *instance;
}

const Environment* install(Store& s, Environment env) {
  s.kept.push_back(std::make_unique<const Environment>(std::move(env)));
  const Environment* value = s.kept.back().get();
  s.current.store(value, std::memory_order_release);
  return value;
}

}  // namespace

const Environment& environment() {
  Store& s = store();
  if (const Environment* value = s.current.load(std::memory_order_acquire)) return *value;
  std::lock_guard lock(s.mutex);
  if (const Environment* value = s.current.load(std::memory_order_acquire)) return *value;
  return *install(s, product_environment());
}

void set_environment(Environment env) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  install(s, std::move(env));
}

}  // namespace zelvin::core
