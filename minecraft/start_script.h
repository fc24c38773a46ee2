#pragma once
// The start.bat of a Minecraft server, for a user who runs it by hand; the application
// itself launches Java directly.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

// Six CRLF lines: the title from `meta`'s name (default "Serveur"), the quoted java path
// with the memory and JVM options of `meta`'s server_type, a closing notice and pause.
// Values are escaped for cmd; a java path holding a double quote is refused.
Result<std::string> minecraft_start_bat(const json& meta, const std::string& java_path, std::uint32_t ram_gb);

// The script after a Forge install that left run.bat: it calls run.bat.
std::string forge_start_bat(const std::string& name);

// The script a server folder keeps when it is made again from the record (a memory change,
// a repair at start-up): the Forge script while run.bat starts the server (the folder holds
// run.bat and no server.jar), else minecraft_start_bat.
Result<std::string> folder_start_bat(const std::filesystem::path& folder, const json& meta,
                                     const std::string& java_path, std::uint32_t ram_gb);

}  // namespace zelvin::minecraft
