#include "shell/app_builder.h"

#include <utility>

#include "platform/system.h"
#include "shell/injected_scripts.h"

namespace zelvin::shell {

App::App(std::unique_ptr<AppContext> context, std::unique_ptr<CommandChannel> channel,
         std::unique_ptr<WindowBackend> backend)
    : context_(std::move(context)), channel_(std::move(channel)), backend_(std::move(backend)) {}

void App::run() { backend_->run_event_loop(); }

AppBuilder& AppBuilder::plugin_opener(bool intercept_links) {
  opener_intercepts_links_ = intercept_links;
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<App> AppBuilder::build(AppContext context) {
  auto owned = std::make_unique<AppContext>(std::move(context));
  OpenTarget open;
  if (opener_intercepts_links_) {
    open = platform::open_with_default_handler;
    if (*opener_intercepts_links_) owned->scripts.emplace_back(opener_click_script());
  } else {
    open = [](const std::string&) -> Result<void> { return fail("the opener is not part of this application"); };
  }
  auto channel = std::make_unique<CommandChannel>(handler_, std::move(open));

  auto backend = start_backend();
  if (!backend) return fail(backend.error());
  if (Result<void> opened = (*backend)->open(*owned, *channel); !opened) return fail(opened.error());
  return App(std::move(owned), std::move(channel), std::move(backend).value());
}

}  // namespace zelvin::shell
