#include "process/console_buffer.h"

#include <algorithm>

namespace zelvin::process {

namespace {

// A slot keeps its storage for the next line only while that storage is not much larger
// than the line, so the memory held stays near the bytes held.
void store(std::string& slot, std::string_view line) {
  if (slot.capacity() > 2 * line.size() + 256) {
    slot = std::string(line);
  } else {
    slot.assign(line);
  }
}

}  // namespace

void ConsoleBuffer::drop_oldest_locked() {
  std::string& slot = lines_[oldest_];
  held_bytes_ -= slot.size();
  oldest_ = (oldest_ + 1) % MAX_CONSOLE_LINES;
  --count_;
  ++dropped_lines_;
}

void ConsoleBuffer::append_locked(std::string_view line) {
  const std::size_t size = std::min(line.size(), MAX_CONSOLE_BYTES);
  line = line.substr(0, size);
  if (count_ == MAX_CONSOLE_LINES) drop_oldest_locked();
  while (count_ > 0 && held_bytes_ + size > MAX_CONSOLE_BYTES) {
    drop_oldest_locked();
    // The dropped line's storage goes with it: these lines are the long ones.
    std::string().swap(lines_[(oldest_ + MAX_CONSOLE_LINES - 1) % MAX_CONSOLE_LINES]);
  }
  // Slots are taken in order, so the next one is either held storage or the first new one.
  const std::size_t at = (oldest_ + count_) % MAX_CONSOLE_LINES;
  if (at == lines_.size()) {
    lines_.emplace_back(line);
  } else {
    store(lines_[at], line);
  }
  ++count_;
  held_bytes_ += size;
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
  std::size_t at = (buffer_.oldest_ + static_cast<std::size_t>(first - dropped_lines())) % MAX_CONSOLE_LINES;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(ring[at]);
    if (++at == MAX_CONSOLE_LINES) at = 0;
  }
  return out;
}

bool ConsoleBuffer::wait_for_feeds_end(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return feeds_ended_.wait_for(lock, limit, [this] { return feeds_ == 0; });
}

ConsoleFeed::ConsoleFeed(std::shared_ptr<ConsoleBuffer> buffer) : buffer_(std::move(buffer)) {
  std::lock_guard guard(buffer_->mutex_);
  ++buffer_->feeds_;
}

ConsoleFeed::~ConsoleFeed() {
  if (!buffer_) return;
  {
    std::lock_guard guard(buffer_->mutex_);
    --buffer_->feeds_;
  }
  buffer_->feeds_ended_.notify_all();
}

}  // namespace zelvin::process
