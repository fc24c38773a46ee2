#pragma once
// The threads that live beside a running server: console capture from its output pipes,
// the tail of a log file it writes, and the watchers that notice its end. Each body runs on
// a detached thread of its own; tests call the bodies directly.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/pipe.h"
#include "process/console_buffer.h"
#include "process/running_servers.h"

namespace zelvin::process {

using TailStopFlag = std::shared_ptr<std::atomic<bool>>;

// Copies the stream's lines into the buffer until the stream ends or a read fails. Line
// ends (LF, or CR LF) are removed; invalid UTF-8 is replaced by U+FFFD; a line longer than
// MAX_CONSOLE_LINE_BYTES is cut there and the rest comes as the next line.
void console_capture_thread(ConsoleFeed feed, platform::PipeReader pipe);

// Where a log file stood when its server was started: its lines up to there belong to an
// earlier run.
struct LogFilePosition {
  std::optional<platform::FileIdentity> file;  // none: there was no file
  std::uint64_t offset = 0;
};
// The file's identity and size now.
LogFilePosition log_file_end(const std::filesystem::path& path);

// Follows a log file that its server keeps writing, from `from` on, re-opened at every
// pass: a file that was replaced (another file under the name, or one shorter than what
// was read) is read from its beginning. Ends only when the flag is set.
void log_file_tail_thread(std::filesystem::path path, LogFilePosition from, TailStopFlag stop, ConsoleFeed feed);

// Waits for the child's end, then ends what is left of the tree it started, takes the
// start's own entry out of the registry and writes "offline" unless a newer start holds the
// name. It doesn't wait for the capture threads: their last lines reach the console kept
// under the name.
void exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start);
// The same, setting the log tail's flag right after the end.
void log_file_exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start,
                             TailStopFlag stop);

}  // namespace zelvin::process
