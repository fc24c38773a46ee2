#include "tunnel/terminal_lines.h"

#include "platform/text.h"

namespace zelvin::tunnel {

namespace {
constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Space {
  std::size_t at = std::string_view::npos;
  std::size_t size = 0;
};

// The first or the last white space of `text`.
Space find_space(std::string_view text, bool last) {
  Space found;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = platform::unicode_space_length(text.substr(i))) {
      found = {i, n};
      if (!last) break;
      i += n;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace

void TerminalLines::hand_over(std::string_view text) {
  if (in_dropped_word_) {
    const Space space = find_space(text, false);
    text = space.at == std::string_view::npos ? std::string_view() : text.substr(space.at + space.size);
    in_dropped_word_ = false;
  }
  if (!text.empty()) sink_(std::string(text));
}

void TerminalLines::end_line() {
  hand_over(line_);
  line_.clear();
}

void TerminalLines::hand_over_part() {
  const Space space = find_space(line_, true);
  if (space.at == std::string_view::npos) {
    line_.clear();
    in_dropped_word_ = true;
    return;
  }
  hand_over(std::string_view(line_).substr(0, space.at));
  line_.erase(0, space.at + space.size);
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
          // Full: the part ends before the next character begins (a character that is
          // no UTF-8 is cut after a few bytes).
          if (line_.size() >= MAX_LINE && (!is_continuation_byte(byte) || line_.size() >= MAX_LINE + 3)) {
            hand_over_part();
          }
          line_ += c;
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
