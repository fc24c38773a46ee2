#pragma once
// The rule for a name that the user gives a server.

#include <string_view>

namespace zelvin::app {

// A name that create_server takes for a new server and rename_server as the new name: a
// name Windows can give a folder (core::is_plain_folder_name), with something left once
// Unicode white space is removed at both ends, no two dots in a row, and no invisible
// format character (a byte-order mark, a zero-width or direction mark, which would hide
// or reverse part of the name where it is shown).
bool is_valid_server_name(std::string_view name);

}  // namespace zelvin::app
