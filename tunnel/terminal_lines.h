#pragma once
// Cuts a terminal program's output into lines as a person would read them on screen. The
// agent draws its screen with control sequences: colour codes are removed, and every
// other control sequence (cursor moves, screen clears) or a carriage return ends the line
// being built, so text redrawn in place still comes out as lines.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

class TerminalLines {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // Lines longer than this are handed over in parts, each cut at its last blank (space or
  // tab) so that no word shorter than a part is cut in two: a link's first half is never
  // taken for a link.
  static constexpr std::size_t MAX_LINE = 64 * 1024;

  explicit TerminalLines(Sink sink) : sink_(std::move(sink)) {}

  // Feeds output bytes as they come; a control sequence may be cut between two calls.
  void feed(std::string_view bytes);
  // The end of the output: hands over the line being built.
  void finish();

 private:
  enum class State { text, escape, csi, osc, osc_escape };
  void end_line();
  void hand_over_part();

  Sink sink_;
  std::string line_;
  State state_ = State::text;
};

}  // namespace zelvin::tunnel
