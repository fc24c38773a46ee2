#include "minecraft/jvm_options.h"

namespace zelvin::minecraft {

const std::vector<std::string> G1_TUNED_FLAGS = {
    "-XX:+UseG1GC",
    "-XX:+ParallelRefProcEnabled",
    "-XX:MaxGCPauseMillis=200",
    "-XX:+UnlockExperimentalVMOptions",
    "-XX:+DisableExplicitGC",
    "-XX:+AlwaysPreTouch",
    "-XX:G1HeapWastePercent=5",
    "-XX:G1MixedGCCountTarget=4",
    "-XX:InitiatingHeapOccupancyPercent=15",
    "-XX:G1MixedGCLiveThresholdPercent=90",
    "-XX:G1RSetUpdatingPauseTimePercent=5",
    "-XX:SurvivorRatio=32",
    "-XX:+PerfDisableSharedMem",
    "-XX:MaxTenuringThreshold=1",
};

const std::vector<std::string> BASIC_G1_FLAGS = {
    "-XX:+UseG1GC",
    "-XX:+UnlockExperimentalVMOptions",
    "-XX:MaxGCPauseMillis=100",
};

const std::vector<std::string>& jvm_flags(const std::string& server_type) {
  const bool plugin_server =
      server_type.find("Paper") != std::string::npos || server_type.find("Spigot") != std::string::npos;
  return plugin_server ? G1_TUNED_FLAGS : BASIC_G1_FLAGS;
}

std::uint32_t initial_heap_gb(std::uint32_t ram_gb) { return ram_gb < 3 ? 1 : ram_gb / 2; }

std::vector<std::string> memory_options(std::uint32_t ram_gb) {
  return {"-Xmx" + std::to_string(ram_gb) + "G", "-Xms" + std::to_string(initial_heap_gb(ram_gb)) + "G"};
}

}  // namespace zelvin::minecraft
