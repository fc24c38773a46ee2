#pragma once
// The buffering behind PipeReader, the same on every system: each backend supplies one
// blocking read of its handle, and this cuts what comes into lines.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pipe.h"

namespace zelvin::platform {

class ReadBuffer {
 public:
  // One blocking read of at most `size` bytes into `dst`: the count read, 0 at the end of
  // the stream, nullopt on a read error.
  using RawRead = std::function<std::optional<std::size_t>(char* dst, std::size_t size)>;

  // PipeReader::read_line and read_some, over `raw`.
  PipeReader::ReadStatus read_line(std::string& line, std::size_t max_line, const RawRead& raw);
  PipeReader::ReadStatus read_some(std::string& chunk, std::size_t max, const RawRead& raw);

 private:
  static constexpr std::size_t BUFFER_BYTES = 8 * 1024;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
};

}  // namespace zelvin::platform
