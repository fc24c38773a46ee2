#pragma once
// The root folder and the server folders under it. A server's name is its folder's name.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelvin::core {

// ROOT_DIR of the environment in force.
std::filesystem::path root_dir();
// ROOT_DIR/servers
std::filesystem::path servers_dir();

// A name that Windows can give a folder: not empty, not only dots and spaces, none of
// < > : " / \ | ? * nor a control character (U+0000-U+001F, U+007F), no space or dot at its
// end (Windows drops them, so the name would reach another folder), and not a device name
// (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with ¹ ² ³; any case, with or
// without an extension). On every system, the names a user may give a server keep to it.
bool is_windows_folder_name(std::string_view name);

// A name that designates a folder directly inside servers/ on this system, and no other:
// on Windows is_windows_folder_name; elsewhere not empty, not only dots and spaces, without
// / \ : or NUL (the separators of both systems, and the drive's colon). Every server folder
// the listing shows has such a name.
bool is_plain_folder_name(std::string_view name);

// ROOT_DIR/servers/<name>, the name appended as one component exactly as received.
// Callers check the name with is_plain_folder_name() first.
std::filesystem::path server_dir(std::string_view name);

// The folder of the server a command names: server_dir(name) for a plain folder name,
// else "Serveur \"{name}\" introuvable.". Whether the folder exists is the caller's to see.
Result<std::filesystem::path> server_folder(std::string_view name);

// "Serveur \"{name}\" introuvable."
std::string server_not_found_text(std::string_view name);

// A path as the user sees it: the system's own form of the path, as UTF-8 text. A name
// that is not valid Unicode (bytes on POSIX, a lone surrogate on Windows) still gives a
// text, not valid UTF-8, from which utf8_path() makes the same path again.
std::string path_text(const std::filesystem::path& path);

}  // namespace zelvin::core
