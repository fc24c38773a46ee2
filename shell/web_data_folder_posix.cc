#include "platform/system.h"
#include "shell/web_data_folder.h"

namespace zelvin::shell {
namespace {

// A base directory variable counts only when it holds an absolute path.
std::filesystem::path base_folder(const char* variable, const std::filesystem::path& fallback) {
  if (auto value = platform::env_var(variable); value && std::filesystem::path(*value).is_absolute()) {
    return *value;
  }
  return platform::home_dir() / fallback;
}

}  // namespace

std::filesystem::path web_data_folder() { return base_folder("XDG_DATA_HOME", ".local/share") / "zelvin"; }

std::filesystem::path web_cache_folder() { return base_folder("XDG_CACHE_HOME", ".cache") / "zelvin"; }

}  // namespace zelvin::shell
