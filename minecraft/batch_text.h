#pragma once
// Values written into a .bat file, made inert for cmd: whatever a server name or a path
// holds, the line that carries it runs nothing but what the script itself says. Used by
// every generated start script.

#include <string>
#include <string_view>

namespace zelvin {

// For a place outside double quotes (a `title` line): the characters that cmd acts on
// (& | < > ^ ( ) " and %) lose their meaning, and a line break becomes a space.
std::string batch_bare(std::string_view text);

// The text inside double quotes, quotes included (a program path): % is doubled, a line
// break becomes a space, and a double quote, which no Windows path holds and which would
// end the quoting, is left out.
std::string batch_quoted(std::string_view text);

}  // namespace zelvin
