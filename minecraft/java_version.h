#pragma once
// Which Java a Minecraft version needs, and which Java a java program is.

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelvin::minecraft {

// The Java major a Minecraft version needs: 8 up to 1.16, 16 for 1.17, 17 for 1.18 to
// 1.20.4, 21 from 1.20.5 (and for 2.x to 25.x), 25 from 26.
std::uint32_t required_java_version(const std::string& mc_version);

// The major that `java -version` reports, 0 when it can't be told (or the program does not start).
std::uint32_t java_major_version(const std::filesystem::path& java);

// The major out of a -version output: the first quoted text, "1." prefixes dropped, the
// number before the first '.'; 0 when there is none.
std::uint32_t major_from_version_output(const std::string& output);

}  // namespace zelvin::minecraft
