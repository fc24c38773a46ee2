#pragma once
// Reading and rewriting a Minecraft server's server.properties from the Options tab.

#include <string>
#include <string_view>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

// The commands. The name designates a folder under servers/.
Result<json> get_server_settings(const std::string& name);
Result<std::string> update_server_settings(const std::string& name, const json& settings);

// Every property of the text as key -> value text; the last line of a key wins.
json parse_properties(std::string_view text);

// The text with each setting (keys in byte order) written over the first property line of
// its key, or added at the end; every other line kept. Lines joined by CRLF, none after
// the last. `settings` must be an object.
std::string apply_settings(std::string_view text, const json& settings);

}  // namespace zelvin::minecraft
