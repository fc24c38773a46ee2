#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "process/console_threads.h"

namespace zelvin::process {

namespace {

// Most console output is ASCII: checked eight bytes at a time before the full UTF-8 check.
bool is_ascii(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ULL) == 0;
}

std::string_view without_line_end(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  return raw;
}

}  // namespace

void console_capture_thread(ConsoleFeed buffer, platform::PipeReader pipe) {
  std::string raw;
  while (pipe.read_line(raw, MAX_CONSOLE_LINE_BYTES) == platform::PipeReader::ReadStatus::Data && !raw.empty()) {
    const std::string_view line = without_line_end(raw);
    if (is_ascii(line) || platform::is_valid_utf8(line)) {
      buffer->push(line);
    } else {
      // Not UTF-8: on Windows most likely cmd's OEM code page.
      buffer->push(platform::decode_program_output(line));
    }
  }
  pipe.close();
}

}  // namespace zelvin::process
