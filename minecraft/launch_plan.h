#pragma once
// How a Minecraft server is launched: Java directly, never its start.bat.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace zelvin::minecraft {

struct JavaCommand {
  std::string program;  // the java from ensure_java
  std::vector<std::string> args;
  std::filesystem::path working_dir;
};

// java -Xmx -Xms <jvm_flags> -jar server.jar nogui in the server folder; for a modern Forge
// install (no server.jar, a run.bat and Forge's arguments file) the arguments file takes
// the place of -jar server.jar. The jar is looked for before any Java is provisioned.
Result<JavaCommand> java_command(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& version, const std::string& server_type,
                                         std::uint32_t ram_gb);

// The Forge arguments file of a modern Forge install, relative to the folder with '/'
// separators ("libraries/net/minecraftforge/forge/<full>/win_args.txt"), or empty.
std::string forge_args_file(const std::filesystem::path& folder, const std::string& version);

}  // namespace zelvin::minecraft
