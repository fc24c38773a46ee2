#include "tunnel/terminal_lines.h"

namespace zelvin::tunnel {

namespace {
constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
}  // namespace

void TerminalLines::end_line() {
  if (!line_.empty()) sink_(line_);
  line_.clear();
}

void TerminalLines::hand_over_part() {
  const std::size_t blank = line_.find_last_of(" \t");
  if (blank == std::string::npos || blank == 0) {
    end_line();
    return;
  }
  sink_(line_.substr(0, blank));
  line_.erase(0, blank + 1);
}

void TerminalLines::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::text:
        if (c == ESC) {
          state_ = State::escape;
        } else if (c == '\n' || c == '\r') {
          end_line();
        } else {
          line_ += c;
          if (line_.size() >= MAX_LINE) hand_over_part();
        }
        break;
      case State::escape:
        if (c == '[') {
          state_ = State::csi;
        } else if (c == ']') {
          state_ = State::osc;
        } else {
          end_line();  // a two-byte sequence such as "ESC 7" / "ESC 8" (cursor save, restore)
          state_ = State::text;
        }
        break;
      case State::csi:
        // Parameters and intermediates run to a final byte between '@' and '~'.
        if (byte >= 0x40 && byte <= 0x7e) {
          if (c != 'm') end_line();  // 'm' sets colours: the text goes on
          state_ = State::text;
        } else if (byte < 0x20) {
          end_line();  // a broken sequence
          state_ = State::text;
        }
        break;
      case State::osc:
        // A window title or link target, up to BEL or ESC '\': dropped.
        if (c == BEL) state_ = State::text;
        else if (c == ESC) state_ = State::osc_escape;
        break;
      case State::osc_escape:
        state_ = c == '\\' ? State::text : State::osc;
        break;
    }
  }
}

void TerminalLines::finish() {
  end_line();
  state_ = State::text;
}

}  // namespace zelvin::tunnel
