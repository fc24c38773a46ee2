#pragma once
// The console of one started server: its last lines, numbered from the start of the run so
// that a reader can ask for "everything after line N" even after older lines were dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zelvin::process {

inline constexpr std::size_t MAX_CONSOLE_LINES = 5000;
// A console line longer than this is cut there.
inline constexpr std::size_t MAX_CONSOLE_LINE_BYTES = 64 * 1024;
// The most bytes of text a buffer holds: past it the oldest lines go, as past the line cap.
inline constexpr std::size_t MAX_CONSOLE_BYTES = 8 * 1024 * 1024;

class ConsoleBuffer {
 public:
  // Appends one line; past MAX_CONSOLE_LINES or MAX_CONSOLE_BYTES the oldest lines go.
  void push(std::string_view line);
  // Appends the lines in order under one hold of the lock, so no other line comes between.
  void push_all(const std::vector<std::string>& lines);

  // The buffer held under its lock for as long as the view lives.
  class Locked {
   public:
    // Lines removed from the front since the buffer was made; the oldest held line's number.
    std::uint64_t dropped_lines() const { return buffer_.dropped_lines_; }
    // The number the next appended line will get.
    std::uint64_t end() const { return buffer_.dropped_lines_ + buffer_.count_; }
    // The bytes of text held.
    std::size_t held_bytes() const { return buffer_.held_bytes_; }
    // Copies of the held lines numbered `first` (at least dropped_lines()) to end() - 1.
    std::vector<std::string> lines_from(std::uint64_t first) const;
    // A feed (ConsoleFeed) is still open: more lines may come.
    bool fed() const { return buffer_.feeds_ > 0; }

   private:
    friend class ConsoleBuffer;
    explicit Locked(const ConsoleBuffer& buffer) : buffer_(buffer), lock_(buffer.mutex_) {}
    const ConsoleBuffer& buffer_;
    std::unique_lock<std::mutex> lock_;
  };
  Locked lock() const { return Locked(*this); }

  // Waits up to `limit` for every feed to end; true when they have.
  bool wait_for_feeds_end(std::chrono::milliseconds limit);

 private:
  friend class ConsoleFeed;
  void append_locked(std::string_view line);
  void drop_oldest_locked();

  mutable std::mutex mutex_;
  // A ring of up to MAX_CONSOLE_LINES slots: the held lines are the `count_` slots from
  // `oldest_` on. At the line cap a new line is written over the oldest one's slot,
  // reusing its storage, so a busy console doesn't allocate per line.
  std::vector<std::string> lines_;
  std::size_t oldest_ = 0;
  std::size_t count_ = 0;
  std::size_t held_bytes_ = 0;
  std::uint64_t dropped_lines_ = 0;
  int feeds_ = 0;
  std::condition_variable feeds_ended_;
};

// Held by a thread that appends to a buffer (a capture or log tail thread) for as long as
// it may append, so that a reader knows when no more lines can come. Made before its
// thread starts.
class ConsoleFeed {
 public:
  explicit ConsoleFeed(std::shared_ptr<ConsoleBuffer> buffer);
  ~ConsoleFeed();
  ConsoleFeed(ConsoleFeed&& other) noexcept = default;
  ConsoleFeed& operator=(ConsoleFeed&&) = delete;
  ConsoleBuffer& operator*() const { return *buffer_; }
  ConsoleBuffer* operator->() const { return buffer_.get(); }

 private:
  std::shared_ptr<ConsoleBuffer> buffer_;
};

inline void push_console_line(ConsoleBuffer& buffer, std::string_view line) { buffer.push(line); }

}  // namespace zelvin::process
