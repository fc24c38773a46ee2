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

  // Lines longer than this are handed over in parts, each cut at its last white space (any
  // Unicode white space, as the words of a line are split) and between two characters, so
  // that every word of a part is whole. A word that alone fills a part is dropped with all
  // of its rest: no piece of a word is ever taken for a link.
  static constexpr std::size_t MAX_LINE = 64 * 1024;

  explicit TerminalLines(Sink sink) : sink_(std::move(sink)) {}

  // Feeds output bytes as they come; a control sequence may be cut between two calls.
  void feed(std::string_view bytes);
  // The end of the output: hands over the line being built.
  void finish();

 private:
  enum class State { text, escape, csi, osc, osc_escape };
  void hand_over(std::string_view text);
  void end_line();
  void hand_over_part();

  Sink sink_;
  std::string line_;
  // line_ begins with the rest of a word dropped at the end of the part before.
  bool in_dropped_word_ = false;
  State state_ = State::text;
};

}  // namespace zelvin::tunnel
