#include <string_view>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "platform/shared_read.h"
#include "platform/text.h"
#include "process/console_threads.h"

namespace zelvin::process {

namespace {

bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

void push_log_text(ConsoleBuffer& buffer, std::string_view bytes) {
  const std::string text = platform::decode_utf8_lossy(bytes);
  for (std::string_view line : platform::split_lines(text)) {
    line = platform::trim_unicode_end(line);
    if (!line.empty()) buffer.push(line);
  }
}

// One pass over the file: reads what came after the offset, or everything when the file is
// another one or now shorter than that. The file is opened once for both questions, so a log
// replaced between them is still read whole. Returns the wait before the next pass.
core::Millis tail_pass(const std::filesystem::path& path, LogFilePosition& position, ConsoleBuffer& buffer) {
  const core::Waits& waits = core::environment().waits;
  const std::optional<platform::SharedRead> read = platform::read_shared_from(path, position.file, position.offset);
  if (!read) return waits.log_tail_missing_wait;
  position.file = read->file;
  position.offset = read->start + read->bytes.size();
  push_log_text(buffer, read->bytes);
  return waits.log_tail_pass_wait;
}

}  // namespace

LogFilePosition log_file_end(const std::filesystem::path& path) {
  LogFilePosition position;
  position.file = platform::file_identity(path);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (position.file && !error) position.offset = size;
  return position;
}

void log_file_tail_thread(std::filesystem::path path, LogFilePosition from, TailStopFlag stop, ConsoleFeed buffer) {
  const core::Waits& waits = core::environment().waits;
  for (int tries = 0; tries < waits.log_tail_create_tries; ++tries) {
    if (stop->load()) return;
    if (file_exists(path)) break;
    std::this_thread::sleep_for(waits.log_tail_create_wait);
  }
  while (!stop->load()) {
    std::this_thread::sleep_for(tail_pass(path, from, *buffer));
  }
}

}  // namespace zelvin::process
