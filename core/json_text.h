#pragma once
// Rendering of JSON values. nlohmann::json keeps object keys in ascending byte order.

#include <nlohmann/json.hpp>
#include <string>

namespace zelvin {
using json = nlohmann::json;
}

namespace zelvin::core {

// Two spaces per level, LF line ends, no final line break: the form of zelvin.json.
// Invalid UTF-8 in texts is replaced (U+FFFD), never thrown on.
std::string render_pretty(const json& value);
// One line, no blanks: install_progress.json and every answer to the page.
std::string render_compact(const json& value);

}  // namespace zelvin::core
