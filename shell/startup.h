#pragma once
// The program's start: registries, builder, the context built on a start-up thread with
// an 8 MiB stack, then the window's event loop. A failed start ends the program with
// exit code 101 and one line on standard error.

#include <functional>

#include "shell/app_builder.h"
#include "shell/command_channel.h"

namespace zelvin::shell {

inline constexpr int STARTUP_FAILURE_EXIT = 101;

// The program's entry: runs the application and does nothing else.
void app_main();
// Returns when the window has been closed and every running server has been stopped, or
// at once when another Zelvin runs on the root, having shown its window (or, when it runs
// in another session, having said so).
void run();

// For programs that drive the real start-up (the smoke test and the start-up benchmark):
// another command handler, and a look at the application once its window is open.
struct StartupHooks {
  CommandHandler handler;
  std::function<void(App&)> opened;
};
void run_with(const StartupHooks& hooks);

// What the start-up thread does: builds the application context.
AppContext context_thread(std::span<const EmbeddedFile> page_files, std::string_view transport);

// Ends the process after the window has closed, while command tasks may still be running
// on their own threads: nothing is torn down under them.
[[noreturn]] void end_process();

}  // namespace zelvin::shell
