#pragma once
// The application as start-up assembles it: a builder with the shell's defaults, the
// opener plugin and the command handler, then the application built from the context.

#include <memory>
#include <optional>

#include "platform/result.h"
#include "shell/app_context.h"
#include "shell/command_channel.h"
#include "shell/window_backend.h"

namespace zelvin::shell {

class App {
 public:
  // Runs the window's event loop until the window is closed.
  void run();
  WindowBackend& backend() { return *backend_; }

 private:
  friend class AppBuilder;
  App(std::unique_ptr<AppContext> context, std::unique_ptr<CommandChannel> channel,
      std::unique_ptr<WindowBackend> backend);

  std::unique_ptr<AppContext> context_;
  std::unique_ptr<CommandChannel> channel_;
  std::unique_ptr<WindowBackend> backend_;  // last: destroyed first, while the rest lives
};

class AppBuilder {
 public:
  // The opener: opens addresses and reveals items with the system's default handler.
  // With link interception its click script joins the page.
  AppBuilder& plugin_opener(bool intercept_links);
  // In place of the default handler, which knows no command.
  AppBuilder& command_handler(CommandHandler handler);

  // Starts the backend and opens the window; the error is the backend's description.
  Result<App> build(AppContext context);

 private:
  std::optional<bool> opener_intercepts_links_;
  CommandHandler handler_ = [](app::CommandCall&) { return false; };
};

}  // namespace zelvin::shell
