#pragma once
// Text that came from outside (a link or a reply of a service, a program's output, a file)
// as an error text quotes it, and error texts as a record keeps them: bounded, so that a
// reply can't grow an answer or a record, and without what a reader must not see.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvin::core {

// How many characters of an outside text an error quotes.
inline constexpr std::size_t QUOTED_TEXT_CHARS = 300;
// How many characters of an install's error text the server's record keeps.
inline constexpr std::size_t RECORDED_ERROR_CHARS = 2000;

// `text` cut to its first `max_chars` characters followed by "…" when it is longer (never
// inside a character); invalid UTF-8 is replaced by U+FFFD.
std::string capped_text(std::string_view text, std::size_t max_chars);

// Outside text as an error quotes it: the user and password part ("user:password@") of
// every link left out, each control character (U+0000-U+001F, U+007F-U+009F) a space,
// then capped at QUOTED_TEXT_CHARS.
std::string quoted_text(std::string_view text);

}  // namespace zelvin::core
