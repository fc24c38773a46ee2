/*
 * Both reads drain one buffer kept across calls, so they can be mixed on a stream without losing
 * or reordering bytes. read_line refills it through raw; read_some empties it first, then reads
 * straight into the caller's string. A zero-byte read sets at_end_, after which raw is not called
 * again.
 */
#include "platform/read_buffer.h"

#include <algorithm>
#include <cstring>

namespace zelvin::platform {

PipeReader::ReadStatus ReadBuffer::read_line(std::string& line, std::size_t max_line, const RawRead& raw) {
  line.clear();
  if (!buf_) buf_ = std::make_unique<char[]>(BUFFER_BYTES);
  // A limit of 0 would return Data with nothing taken, call after call.
  max_line = std::max<std::size_t>(max_line, 1);
  for (;;) {
    if (pos_ == len_) {
      // An unterminated last line still counts as Data; the next call reports End.
      if (at_end_) return line.empty() ? PipeReader::ReadStatus::End : PipeReader::ReadStatus::Data;
      std::optional<std::size_t> got = raw(buf_.get(), BUFFER_BYTES);
      if (!got) return PipeReader::ReadStatus::Failed;
      pos_ = 0;
      len_ = *got;
      if (*got == 0) at_end_ = true;
      continue;
    }
    const char* start = buf_.get() + pos_;
    // A longer line comes back in pieces: with max_line 4, "abcdef\n" gives "abcd", then "ef\n".
    std::size_t avail = std::min(len_ - pos_, max_line - line.size());
    const void* lf = std::memchr(start, '\n', avail);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : avail;
    line.append(start, take);
    pos_ += take;
    if (lf || line.size() == max_line) return PipeReader::ReadStatus::Data;
  }
}

PipeReader::ReadStatus ReadBuffer::read_some(std::string& chunk, std::size_t max, const RawRead& raw) {
  chunk.clear();
  max = std::max<std::size_t>(max, 1);
  if (pos_ < len_) {  // bytes that read_line buffered come first
    std::size_t take = std::min(max, len_ - pos_);
    chunk.assign(buf_.get() + pos_, take);
    pos_ += take;
    return PipeReader::ReadStatus::Data;
  }
  if (at_end_) return PipeReader::ReadStatus::End;
  chunk.resize(std::min<std::size_t>(max, std::size_t{1} << 30));
  std::optional<std::size_t> got = raw(chunk.data(), chunk.size());
  if (!got) {
    chunk.clear();
    return PipeReader::ReadStatus::Failed;
  }
  chunk.resize(*got);
  if (*got == 0) {
    at_end_ = true;
    return PipeReader::ReadStatus::End;
  }
  return PipeReader::ReadStatus::Data;
}

}  // namespace zelvin::platform
