#pragma once
// The parent's end of a pipe to or from a child. Each owns its operating-system handle
// and closes it when destroyed. Handles are never inherited by other children.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/result.h"

namespace zelvin::platform {

class PipeReader {
 public:
  PipeReader(PipeReader&&) noexcept;
  PipeReader& operator=(PipeReader&&) noexcept;
  ~PipeReader();

  enum class ReadStatus { Data, End, Failed };

  // Reads the bytes up to and including the next line feed, or up to the end of the
  // stream when none comes; `line` is replaced. Reads through an internal buffer of
  // 8 KiB. A read interrupted by the system is retried; another read error gives Failed.
  // Lines longer than `max_line` bytes are cut there: the rest comes back as the next
  // line(s).
  ReadStatus read_line(std::string& line, std::size_t max_line = 64 * 1024);

  // Reads whatever is available, up to `max` bytes, blocking until at least one byte or
  // the end; bytes that read_line has buffered come first. Returns End with an empty
  // `chunk` at the end of the stream.
  ReadStatus read_some(std::string& chunk, std::size_t max = 64 * 1024);

  void close();

  struct State;
  explicit PipeReader(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

class PipeWriter {
 public:
  PipeWriter(PipeWriter&&) noexcept;
  PipeWriter& operator=(PipeWriter&&) noexcept;
  ~PipeWriter();

  // Writes all of `data`. Fails (with the system's description, or a text saying that the
  // time ran out) when the reader is gone or when the whole text could not be written
  // within `limit`: a child that does not read its input must not stall the writer.
  // With `cancel`, a write waiting for room also gives up soon after the flag is set.
  // `written`, when given, receives the number of bytes written, also on a failure.
  Result<void> write_all(const std::string& data, std::chrono::milliseconds limit = std::chrono::seconds(5),
                         const std::atomic<bool>* cancel = nullptr, std::size_t* written = nullptr);

  void close();

  struct State;
  explicit PipeWriter(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zelvin::platform
