#pragma once
// The folder where the user drops plugins, mods or data packs for a server.

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::minecraft {

// plugins (Paper, Spigot), mods (Forge, Fabric) or world/datapacks, by the type's text.
std::filesystem::path addon_folder(const std::string& server_type);

// The command: creates the server's add-on folder, opens it with the system's open action
// (the path handed over as one argument, never read by a command interpreter) and answers
// its absolute path.
Result<std::string> open_mods_folder(const std::string& name);

}  // namespace zelvin::minecraft
