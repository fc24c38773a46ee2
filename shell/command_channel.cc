#include "shell/command_channel.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/json_text.h"
#include "core/server_paths.h"
#include "platform/utf8_path.h"
#include "shell/injected_scripts.h"

namespace zelvin::shell {
namespace {

void reply_error(const Reply& reply, const std::string& text) { reply(false, core::render_compact(json(text))); }

bool web_address(std::string_view address) {
  return openable_address(address) && (address[0] == 'h' || address[0] == 'H');
}

}  // namespace

CommandChannel::CommandChannel(CommandHandler handler, OpenTarget open)
    : handler_(std::move(handler)), open_(std::move(open)) {}

void CommandChannel::receive(std::string_view body, const CallOrigin& origin, Reply reply) const {
  json call;
  try {
    call = core::read_json(body);
  } catch (const json::exception& e) {
    reply_error(reply, std::string("invalid command call: ") + e.what());
    return;
  }
  const auto cmd = call.is_object() ? call.find("cmd") : call.end();
  if (!call.is_object() || cmd == call.end() || !cmd->is_string()) {
    reply_error(reply, "invalid command call: no command name");
    return;
  }
  std::string name = cmd->get<std::string>();
  const auto args_entry = call.find("args");
  json args = args_entry == call.end() ? json::object() : std::move(*args_entry);

  if (!call_allowed(origin, name, args)) {
    reply_error(reply, refused_text(name));
    return;
  }
  if (std::string_view(name).starts_with(OPENER_PREFIX)) {
    run_opener(name, args, reply);
    return;
  }
  app::CommandCall command{std::move(name), std::move(args), [reply](app::Answer answer) {
                             reply(answer.ok, app::render_answer_value(answer));
                           }};
  if (!handler_(command)) reply_error(reply, app::not_found_text(command.name));
}

void CommandChannel::run_opener(const std::string& command, const json& args, const Reply& reply) const {
  std::string target;
  if (command == OPEN_URL) {
    target = args["url"].get<std::string>();  // checked by call_allowed
  } else {
    // Revealing an item opens the folder that holds it.
    const auto path = args.is_object() ? args.find("path") : args.end();
    std::error_code error;
    if (path == args.end() || !path->is_string()) {
      reply_error(reply, "invalid args `path` for command " + command);
      return;
    }
    const std::filesystem::path item = platform::utf8_path(path->get_ref<const std::string&>());
    if (!item.is_absolute() || !std::filesystem::exists(item, error)) {
      reply_error(reply, "path not found: " + core::path_text(item));
      return;
    }
    target = core::path_text(item.parent_path());
  }
  const Result<void> opened = open_(target);
  if (opened) reply(true, "null");
  else reply_error(reply, opened.error());
}

bool CommandChannel::open_followed_link(const std::string& address) const {
  if (!web_address(address)) return false;
  return open_(address).ok();
}

}  // namespace zelvin::shell
