#pragma once
// Reading and rendering of JSON values. nlohmann::json keeps object keys in ascending byte
// order.

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelvin {
using json = nlohmann::json;
}

namespace zelvin::core {

// The deepest nesting of arrays and objects accepted from a file or from the page. The
// renderers and copies recurse once per level, so deeper values are refused where they
// are read, before anything renders or copies them.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// True when arrays and objects nest more than `levels` deep ([] is one level, a text
// none). Walks the value without recursing, so any depth is safe to ask about.
bool nested_deeper_than(const json& value, std::size_t levels);

// What a reader says of a value nested deeper than MAX_JSON_DEPTH.
std::string too_deep_text();

// Parses `text` as json::parse does (and throws as it does), except for one number: the
// reader takes "-0" for the integer 0, so that a whole-number reader would see a number
// written without a minus sign. It reads as the number -0.0 instead, a signed number.
json read_json(std::string_view text);

// Parses `text`; the error describes where the text stops being JSON (json_error_text),
// or says that the value nests deeper than MAX_JSON_DEPTH.
Result<json> parse_json(std::string_view text);

// A JSON library exception in French words of our own (for a parse error, the byte where
// the text stops being JSON): the library's own wording never reaches an answer.
std::string json_error_text(const nlohmann::json::exception& e);

// What an exception says, for an answer: json_error_text for the JSON library's, the
// exception's own text for any other.
std::string exception_text(const std::exception& e);

// Two spaces per level, LF line ends, no final line break: the form of zelvin.json.
// Invalid UTF-8 in texts is replaced (U+FFFD), never thrown on.
std::string render_pretty(const json& value);
// One line, no blanks: install_progress.json and every answer to the page.
std::string render_compact(const json& value);

}  // namespace zelvin::core
