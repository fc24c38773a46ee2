#pragma once
// The console of one started server: its last lines, numbered from the start of the run so
// that a reader can ask for "everything after line N" even after older lines were dropped.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zelvin::process {

inline constexpr std::size_t MAX_CONSOLE_LINES = 5000;
// A console line longer than this is cut there, so a buffer's memory stays bounded.
inline constexpr std::size_t MAX_CONSOLE_LINE_BYTES = 64 * 1024;

class ConsoleBuffer {
 public:
  // Appends one line; past MAX_CONSOLE_LINES the oldest lines go.
  void push(std::string_view line);
  // Appends the lines in order under one hold of the lock, so no other line comes between.
  void push_all(const std::vector<std::string>& lines);

  // The buffer held under its lock for as long as the view lives.
  class Locked {
   public:
    // Lines removed from the front since the buffer was made; the oldest held line's number.
    std::uint64_t dropped_lines() const { return buffer_.dropped_lines_; }
    // The number the next appended line will get.
    std::uint64_t end() const { return buffer_.dropped_lines_ + buffer_.lines_.size(); }
    // Copies of the held lines numbered `first` (at least dropped_lines()) to end() - 1.
    std::vector<std::string> lines_from(std::uint64_t first) const;

   private:
    friend class ConsoleBuffer;
    explicit Locked(const ConsoleBuffer& buffer) : buffer_(buffer), lock_(buffer.mutex_) {}
    const ConsoleBuffer& buffer_;
    std::unique_lock<std::mutex> lock_;
  };
  Locked lock() const { return Locked(*this); }

 private:
  void append_locked(std::string_view line);

  mutable std::mutex mutex_;
  // A ring once full: lines_[oldest_] is the oldest line, and a new line is written over
  // it, reusing its storage, so a busy console doesn't allocate per line.
  std::vector<std::string> lines_;
  std::size_t oldest_ = 0;
  std::uint64_t dropped_lines_ = 0;
};

inline void push_console_line(ConsoleBuffer& buffer, std::string_view line) { buffer.push(line); }

}  // namespace zelvin::process
