#pragma once
// The command that makes the tunnel agent run: downloads it when it is missing, restarts
// a configured agent, or runs the first-time claim of a new one.

#include <string>

#include "platform/result.h"

namespace zelvin::tunnel {

// "started" (a configured agent was started again), "claim:<link>" (a first-run agent
// printed its claim link, which was opened in the browser and is left running), or
// "first_time" (no link came: the agent runs in a visible configuration console).
// Calls are served one at a time; each first ends every running agent.
Result<std::string> setup_playit(bool show_cmd);

}  // namespace zelvin::tunnel
