#pragma once
// The commands that start, stop and talk to servers.

#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::process {

Result<json> start_server(const std::string& name, bool show_cmd);
// Never refuses a server that is not running; awaited by delete_server.
Result<json> stop_server(const std::string& name);
Result<json> get_server_logs(const std::string& name);
Result<json> send_console_command(const std::string& name, const std::string& command);

}  // namespace zelvin::process
