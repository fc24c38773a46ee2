#pragma once
// The two rules for names that the user types.

#include <string_view>

namespace zelvin::app {

// A name that create_server accepts for a new server.
bool is_valid_new_server_name(std::string_view name);

// A name that rename_server accepts as the new name.
bool is_valid_rename_target(std::string_view name);

}  // namespace zelvin::app
