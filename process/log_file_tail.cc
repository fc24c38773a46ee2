#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/environment.h"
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
// another one or now shorter than that. Returns the wait before the next pass.
core::Millis tail_pass(const std::filesystem::path& path, LogFilePosition& position, ConsoleBuffer& buffer) {
  const core::Waits& waits = core::environment().waits;
  const std::optional<platform::FileIdentity> identity = platform::file_identity(path);
  if (!identity) return waits.log_tail_missing_wait;
  if (identity != position.file) {
    position.file = identity;
    position.offset = 0;
  }
  std::uint64_t& offset = position.offset;
  std::ifstream file(path, std::ios::binary);
  if (!file) return waits.log_tail_pass_wait;
  file.seekg(0, std::ios::end);
  const std::streamoff size_pos = file.tellg();
  if (!file || size_pos < 0) return waits.log_tail_pass_wait;
  const auto size = static_cast<std::uint64_t>(size_pos);
  const std::uint64_t start = offset <= size ? offset : 0;
  offset = start;
  if (start >= size) return waits.log_tail_pass_wait;
  std::string bytes(static_cast<std::size_t>(size - start), '\0');
  file.seekg(static_cast<std::streamoff>(start));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad() || (file.fail() && !file.eof())) return waits.log_tail_pass_wait;
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  offset = start + bytes.size();
  push_log_text(buffer, bytes);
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

void log_file_tail_thread(std::filesystem::path path, LogFilePosition from, TailStopFlag stop,
                          std::shared_ptr<ConsoleBuffer> buffer) {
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
