#pragma once
// The programs that installs start (SteamCMD, the runtime installers, the Forge installer,
// the Java checks). Each ends with Zelvin however Zelvin ends, and the window's close ends
// them at once. From that close on no install records how it ended: its record keeps
// "installing", as when Zelvin is killed, and the next start lists it as interrupted.

#include <functional>

#include "platform/process.h"

namespace zelvin::core {

// Binds the request to Zelvin's life and to end_installs().
void for_install(platform::ProcessRequest& request);

// Ends every program started for an install; none starts after it. Waits for an outcome
// being recorded (record_install_outcome) and keeps any later one from being recorded.
void end_installs();

// Runs `record` unless end_installs() was called; false when it did not run.
bool record_install_outcome(const std::function<void()>& record);

}  // namespace zelvin::core
