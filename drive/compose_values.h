#pragma once
// Values written into docker-compose.yml, read back by YAML and by Compose as exactly what
// the user gave.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::drive {

// The text of one `environment` list item (what follows "- ") that YAML and Compose read as
// exactly KEY=value. A plain value (letters, digits, '-', '_', '.', or nothing) is written
// as it is; any other goes in double quotes with '\' and '"' escaped, the characters that
// YAML doesn't keep literally written as escapes, and every '$' doubled, since Compose
// interpolates $VAR and ${VAR} even there. Nothing for a value that holds a control
// character (a line break among them) or isn't UTF-8: an environment value can't carry it.
std::optional<std::string> compose_environment_item(std::string_view key, std::string_view value);

}  // namespace zelvin::drive
