#pragma once
// The channel between the page and the native side, the same for every window backend.
// The backend hands over each call as it arrives, on the main thread, with the call's JSON
// text {"cmd","args"} and where it came from. The channel checks it, routes it to the
// opener or to the application's command handler, and answers once through `reply`, which
// may be called from any thread.

#include <functional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "platform/result.h"
#include "shell/permissions.h"

namespace zelvin::shell {

// The application's handler: true when it took the call (and will answer it), false for a
// name it does not know.
using CommandHandler = std::function<bool(app::CommandCall&)>;
// Hands an address or path to the system's default handler.
using OpenTarget = std::function<Result<void>(const std::string&)>;
// The answer: success with a JSON value, or failure with a JSON string holding the text.
using Reply = std::function<void(bool ok, std::string json_text)>;

class CommandChannel {
 public:
  CommandChannel(CommandHandler handler, OpenTarget open);

  void receive(std::string_view body, const CallOrigin& origin, Reply reply) const;

  // A web address that the user followed with a link in the window: it opens in the
  // default browser instead. Anything else is left alone; returns whether it was opened.
  bool open_followed_link(const std::string& address) const;

 private:
  void run_opener(const std::string& command, const json& args, const Reply& reply) const;

  CommandHandler handler_;
  OpenTarget open_;
};

}  // namespace zelvin::shell
