#pragma once
// The install progress record that a running SteamCMD reports through.

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvin::steam {

// Replaces the file with {"msg", "step", "ts": 0} in compact JSON; a failed write is ignored.
void write_progress_file(const std::filesystem::path& file, std::uint8_t step, const std::string& msg);

}  // namespace zelvin::steam
