#pragma once
// The start.bat of a Minecraft server, for a user who runs it by hand; the application
// itself launches Java directly.

#include <cstdint>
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

}  // namespace zelvin::minecraft
