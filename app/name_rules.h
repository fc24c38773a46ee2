#pragma once
// The rule for a name that the user gives a server.

#include <string_view>

namespace zelvin::app {

// A name that create_server takes for a new server: a name Windows can give a folder
// (core::is_windows_folder_name), with something left once Unicode white space is removed
// at both ends, no two dots in a row, and no invisible format character (a byte-order mark,
// a zero-width or direction mark, which would hide or reverse part of the name where it
// is shown).
bool is_valid_server_name(std::string_view name);

// The new name rename_server takes: a valid server name without a space (U+0020) anywhere.
bool is_valid_new_name(std::string_view name);

}  // namespace zelvin::app
