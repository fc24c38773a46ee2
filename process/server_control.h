#pragma once
// The commands that start, stop and talk to servers: server_start.cc, server_stop.cc and
// console_commands.cc (logs and console input). A name that isn't a plain folder name is
// answered as a server that doesn't exist, and nothing on disk is touched.

#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::process {

// "Serveur \"{}\" démarré (PID: {})." once the process runs; the game picks the launch
// (launch_recipes.h). The name is held from the check until the entry is in place.
Result<json> start_server(const std::string& name, bool show_cmd);
// Never refuses a server that is not running; awaited by delete_server. Asks the server to
// stop, gives it its grace to end, then ends what is left of the tree it started. While a
// stop is under way the server counts as stopping: another stop waits for it to end.
Result<json> stop_server(const std::string& name);
// The refusal of a start or a rename while the server is stopping.
std::string stop_under_way_text(const std::string& name);
// When the window closes: stops every running server as stop_server does, all at once, and
// returns when they are all stopped (each within its grace). Takes no start from then on.
void stop_all_servers();
// The console lines not yet handed to the page, oldest first.
Result<json> get_server_logs(const std::string& name);
// Writes the command and a line feed to the server's input, within the write time limit.
Result<json> send_console_command(const std::string& name, const std::string& command);

}  // namespace zelvin::process
