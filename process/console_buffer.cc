#include "process/console_buffer.h"

namespace zelvin::process {

void ConsoleBuffer::append_locked(std::string_view line) {
  if (lines_.size() < MAX_CONSOLE_LINES) {
    lines_.emplace_back(line);
    return;
  }
  lines_[oldest_].assign(line);
  oldest_ = (oldest_ + 1) % MAX_CONSOLE_LINES;
  ++dropped_lines_;
}

void ConsoleBuffer::push(std::string_view line) {
  std::lock_guard guard(mutex_);
  append_locked(line);
}

void ConsoleBuffer::push_all(const std::vector<std::string>& lines) {
  std::lock_guard guard(mutex_);
  for (const std::string& line : lines) append_locked(line);
}

std::vector<std::string> ConsoleBuffer::Locked::lines_from(std::uint64_t first) const {
  std::vector<std::string> out;
  if (first < dropped_lines()) first = dropped_lines();
  if (first >= end()) return out;
  const std::vector<std::string>& ring = buffer_.lines_;
  const std::size_t count = static_cast<std::size_t>(end() - first);
  std::size_t at = (buffer_.oldest_ + static_cast<std::size_t>(first - dropped_lines())) % ring.size();
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(ring[at]);
    if (++at == ring.size()) at = 0;
  }
  return out;
}

}  // namespace zelvin::process
