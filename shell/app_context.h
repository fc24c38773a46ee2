#pragma once
// The fixed description of the application that the shell needs before it opens
// anything: identity, the single window, the page files, the icon and the scripts to put
// into the page. Built once at start-up and read-only afterwards.

#include <span>
#include <string>
#include <vector>

#include "shell/page_files.h"

namespace zelvin::shell {

struct AppIdentity {
  std::string product_name = "zelvin";
  std::string version = "0.1.0";
  std::string identifier = "com.zelvin.app";
};

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Zelvin";
  int width = 1200, height = 760;  // inner size, logical pixels
  int min_width = 900, min_height = 600;
  bool centered = true;
};

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  std::span<const EmbeddedFile> page_files;
  std::span<const unsigned char> icon_rgba;  // ICON_SIZE square
  // In injection order, each before the page's own script runs.
  std::vector<std::string> scripts;
};

// `transport` is the backend's way of carrying a call (see core_interface_script).
AppContext generated_context(std::span<const EmbeddedFile> page_files, std::string_view transport);

}  // namespace zelvin::shell
