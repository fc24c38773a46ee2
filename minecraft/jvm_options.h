#pragma once
// The Java command-line options of a Minecraft server: heap sizes and the GC options of
// its server type. The launch and the start script use the same lists.

#include <cstdint>
#include <string>
#include <vector>

namespace zelvin::minecraft {

// Tuned G1 options for the plugin servers (types containing "Paper" or "Spigot").
extern const std::vector<std::string> G1_TUNED_FLAGS;
// The short G1 set for every other type.
extern const std::vector<std::string> BASIC_G1_FLAGS;

const std::vector<std::string>& jvm_flags(const std::string& server_type);

// The initial heap in gigabytes for a maximum of `ram_gb`: 1 below 3, else half, rounded down.
std::uint32_t initial_heap_gb(std::uint32_t ram_gb);

// "-Xmx{ram}G", "-Xms{initial}G".
std::vector<std::string> memory_options(std::uint32_t ram_gb);

}  // namespace zelvin::minecraft
