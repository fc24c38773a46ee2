#pragma once
// Texts that would make a server.properties line say something else are refused before
// anything is written, with a French text: a line break in a key or a value (it starts
// another property); in a key, nothing at all, a '#' or '!' first (a comment), or a '=',
// ':' or blank (where the game's reader ends the key, so the line would set another one);
// in a value, a backslash that ends it (the next line would join it) or "\u" without four
// hex digits after it (the game's reader stops on it). A valid escape such as "\u00A7" is
// kept as written.

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

// The settings of update_server_settings (an object): every key and every text value.
Result<void> check_property_settings(const json& settings);

// The creation config's texts that the install writes into server.properties.
Result<void> check_creation_properties(const json& config);

}  // namespace zelvin::minecraft
