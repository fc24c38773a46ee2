#pragma once
// The 26 commands of the page, each bound to the function of the subsystem that owns it.

#include <functional>
#include <string_view>

#include "app/command_args.h"
#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::app {

// Reads the command's arguments and runs its owner's operation, on the command's thread.
using CommandBody = std::function<Result<json>(const CommandArgs&)>;

struct CommandEntry {
  std::string_view name;
  CommandBody body;
};

// The entry whose name equals `name` byte for byte, or nullptr. Names of a length that no
// command has are rejected before any comparison.
const CommandEntry* find_command(std::string_view name);

}  // namespace zelvin::app
