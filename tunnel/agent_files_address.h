#pragma once
// The public address as the agent's own files name it.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::tunnel {

// The address that one line of an agent file names, or nothing (comment lines give none,
// nor does a text that is no address: is_tunnel_address).
std::optional<std::string> address_in_file_line(std::string_view line);

// The address in the text of one agent file: its lines in order, then, for a ".json"
// file, the search of the parsed JSON.
std::optional<std::string> address_in_file_text(std::string_view text, bool is_json);

// The first address found in the ".json" and ".toml" files directly inside the agent's
// data folders (see agent_data_folders), or nothing.
std::optional<std::string> tunnel_address_from_agent_files();

}  // namespace zelvin::tunnel
