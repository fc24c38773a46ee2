#pragma once
// The window backend on GTK 3 and WebKitGTK 4.1: one toplevel window holding one web view.
// The page is served from the page files under zelvin://localhost/, the context's scripts
// run at document start in the top frame, calls arrive as script messages "zelvin" and
// are answered by calling window.__zelvin_settle with the answer's JSON text as an argument.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_origin.h"
#include "shell/window_backend.h"

namespace zelvin::shell {

class GtkWindowBackend final : public WindowBackend {
 public:
  // What programs that drive the window (tests, the start-up benchmark) may watch. Called
  // on the main thread.
  struct Observer {
    std::function<void(double id)> answer_delivered;
    std::function<void(const std::string& uri)> navigation_refused;
  };

  GtkWindowBackend();
  ~GtkWindowBackend() override;

  Result<void> open(const AppContext& context, const CommandChannel& channel) override;
  void run_event_loop() override;

  GtkWindow* window() const;
  WebKitWebView* view() const;
  void set_observer(Observer observer);
  // How long a close waits at most for the page's storage to settle (10 s). A test that must
  // see the storage settle sets it far longer, so that only the page's answer ends the wait.
  void set_storage_settle_limit(std::chrono::milliseconds limit);
  // The answers handed to the page whose text is still in memory, in every window.
  static std::size_t answers_held();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zelvin::shell
