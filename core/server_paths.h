#pragma once
// The root folder and the server folders under it. A server's name is its folder's name.

#include <filesystem>
#include <string>
#include <string_view>

namespace zelvin::core {

// ROOT_DIR of the environment in force.
std::filesystem::path root_dir();
// ROOT_DIR/servers
std::filesystem::path servers_dir();

// A name that designates a folder directly inside servers/: not empty, not only dots and
// spaces, and without '/', '\', ':' or a control character (U+0000-U+001F, U+007F).
bool is_plain_folder_name(std::string_view name);

// ROOT_DIR/servers/<name>, the name appended as one component exactly as received.
// Callers check the name with is_plain_folder_name() first.
std::filesystem::path server_dir(std::string_view name);

// A path as the user sees it: the system's own form of the path, as UTF-8 text.
std::string path_text(const std::filesystem::path& path);

}  // namespace zelvin::core
