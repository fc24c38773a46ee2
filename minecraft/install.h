#pragma once
// The install of a Minecraft server of any type into its (existing) folder: a Java of the
// right major, server.properties, eula.txt, start.bat, the server itself, the add-on folder.

#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

// `config` is the ServerConfig of create_server. Writes no install progress.
Result<void> install_minecraft(const json& config, const std::filesystem::path& folder);

// Runs the Forge installer of the version's recommended (else latest) build in the folder.
// forge-installer.jar is gone however it ends; its logs stay after a failure.
Result<void> install_forge(const std::string& version, const std::filesystem::path& folder);

}  // namespace zelvin::minecraft
