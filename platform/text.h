#pragma once
// UTF-8 helpers for text that comes from outside (program output, files).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvin::platform {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// What a program wrote, as UTF-8: the bytes as they are when they are valid UTF-8; else, on
// Windows, read in the console's OEM code page (in which cmd writes into a pipe), and
// elsewhere decoded as decode_utf8_lossy does.
std::string decode_program_output(std::string_view bytes);

// The bytes of a batch file holding this UTF-8 text, as cmd reads them: on Windows in the
// console's OEM code page (nothing when a character has no place in it); elsewhere the
// text unchanged.
std::optional<std::string> batch_file_bytes(std::string_view utf8);

// The longest beginning of the UTF-8 text that has at most `max_bytes` bytes and doesn't
// end inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Unicode white space removed at both ends / at the end (of valid UTF-8 text).
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

// Whether `text` holds a character of Unicode general category Cf: the invisible format
// controls (soft hyphen, zero-width and direction marks, the byte-order mark...). Bytes
// that are not UTF-8 are passed over.
bool has_format_character(std::string_view text);

// The lines of `text`: split after each line feed, each line without its line feed and
// without one carriage return right before it. Empty lines are kept; a last line without
// a line feed counts and is kept as it is (a carriage return at its end included);
// nothing follows a final line feed. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The non-empty pieces of `text` between runs of Unicode white space. The views point
// into `text`.
std::vector<std::string_view> split_unicode_space(std::string_view text);

// Whether `a` and `b` are the same text but for the letter case of ASCII letters.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The length in bytes of the Unicode white-space character that `text` begins with, 0 when
// it begins with anything else: what every splitter here takes for white space.
std::size_t unicode_space_length(std::string_view text);

}  // namespace zelvin::platform
