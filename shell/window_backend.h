#pragma once
// What a window backend does for the shell: one native window holding the system's web
// view, which shows the page files under the app's own origin, runs the context's scripts
// before the page's own, hands every call from the page to the command channel and
// answers on the main thread, and keeps the window on the app's origin.
// The Linux backend is GTK 3 + WebKitGTK (window_gtk.h), the Windows one WebView2 in a
// Win32 window (window_win32.h).

#include <memory>
#include <string_view>

#include "platform/result.h"
#include "shell/app_context.h"
#include "shell/command_channel.h"

namespace zelvin::shell {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Creates the window of `context` and loads its page. Both stay owned by the caller and
  // outlive the backend.
  virtual Result<void> open(const AppContext& context, const CommandChannel& channel) = 0;
  // Runs the event loop on the calling (main) thread until the window is closed.
  virtual void run_event_loop() = 0;
};

// The backend's name, as start-up failures report it.
std::string_view backend_name();
// The backend's transport for the interface script (see core_interface_script).
std::string_view backend_transport();
// Starts the toolkit; fails when there is no display or no web view.
Result<std::unique_ptr<WindowBackend>> start_backend();
// Brings the window of the Zelvin that already runs to the front, restored, where the
// system lets one program do that for another (Windows); elsewhere it does nothing.
void show_running_window();
// Tells the user, in a message box, that Zelvin is already open in another session of the
// PC, and returns once it is dismissed (Windows; elsewhere there is no such case).
void tell_open_in_another_session();

}  // namespace zelvin::shell
