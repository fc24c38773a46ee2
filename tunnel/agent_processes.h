#pragma once
// The agent's processes as the system's process list and process killer see them: every
// process named playit.exe, wherever it was started from.

namespace zelvin::tunnel {

// Whether `tasklist` shows a process named playit.exe. A failure to run it gives false.
bool agent_running();

// Ends every process named playit.exe with `taskkill`; a failure to run it and its exit
// status are ignored (there may be none to end).
void end_running_agents();

}  // namespace zelvin::tunnel
