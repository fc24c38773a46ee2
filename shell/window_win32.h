#pragma once
// The window backend on Windows: one Win32 window holding one WebView2 controller. The page
// is served from the page files under zelvin://localhost/ (a custom scheme answered through
// the web-resource-requested callback), the context's scripts run at document creation,
// calls arrive as web messages {id, body} and are answered on the window's thread with
// PostWebMessageAsJson. WebView2Loader.dll is loaded at run time from the program's folder.

#include <filesystem>
#include <functional>
#include <memory>

#include "shell/window_backend.h"

struct HWND__;  // <windows.h>'s HWND is HWND__*

namespace zelvin::shell {

class Win32WindowBackend final : public WindowBackend {
 public:
  // What programs that drive the window (tests) may watch. Called on the window's thread.
  struct Observer {
    // The window stands with its title, size, place and icon, before the web view is asked for.
    std::function<void(HWND__* window)> window_created;
  };

  // `loader_folder` holds WebView2Loader.dll.
  explicit Win32WindowBackend(std::filesystem::path loader_folder);
  ~Win32WindowBackend() override;

  Result<void> open(const AppContext& context, const CommandChannel& channel) override;
  void run_event_loop() override;

  HWND__* window() const;
  void set_observer(Observer observer);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The folder of the running program, where its WebView2Loader.dll lies.
std::filesystem::path program_folder();

}  // namespace zelvin::shell
