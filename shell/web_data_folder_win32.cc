#include "platform/system.h"
#include "platform/utf8_path.h"
#include "shell/web_data_folder.h"

namespace zelvin::shell {

std::filesystem::path web_data_folder() {
  if (auto local = platform::env_var("LOCALAPPDATA"); local && !local->empty()) {
    const std::filesystem::path folder = platform::utf8_path(*local);
    if (folder.is_absolute()) return folder / "zelvin";
  }
  return platform::home_dir() / "AppData" / "Local" / "zelvin";
}

// WebView2 keeps its cache inside the data folder.
std::filesystem::path web_cache_folder() { return web_data_folder(); }

}  // namespace zelvin::shell
