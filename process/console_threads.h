#pragma once
// The threads that live beside a running server: console capture from its output pipes,
// the tail of a log file it writes, and the watchers that notice its end. Each body runs on
// a detached thread of its own; tests call the bodies directly.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/pipe.h"
#include "process/console_buffer.h"
#include "process/running_servers.h"

namespace zelvin::process {

using TailStopFlag = std::shared_ptr<std::atomic<bool>>;

// Copies the stream's lines into the buffer until the stream ends or a read fails. Line
// ends (LF, or CR LF) are removed; invalid UTF-8 is replaced by U+FFFD; a line longer than
// MAX_CONSOLE_LINE_BYTES is cut there and the rest comes as the next line.
void console_capture_thread(std::shared_ptr<ConsoleBuffer> buffer, platform::PipeReader pipe);

// Follows a log file that its server keeps writing, re-opened at every pass so that a
// replaced file is followed too; ends only when the flag is set.
void log_file_tail_thread(std::filesystem::path path, TailStopFlag stop, std::shared_ptr<ConsoleBuffer> buffer);

// Waits for the child's end, then takes the start's own entry out of the registry and
// writes "offline" unless a newer start holds the name.
void exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start);
// The same, setting the log tail's flag right after the end.
void log_file_exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start,
                             TailStopFlag stop);

}  // namespace zelvin::process
