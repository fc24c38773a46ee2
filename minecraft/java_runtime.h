#pragma once
// A Java runtime good enough for a Minecraft version: one installed on the machine, or the
// JDK vendor's build of the needed major, downloaded, checked and unpacked under
// ROOT_DIR/java/jdk-<major>.

#include <cstdint>
#include <string>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

// A downloaded archive smaller than this is refused as incomplete.
inline constexpr std::uintmax_t JDK_MIN_ARCHIVE_BYTES = 1000000;

// The path of a java.exe whose major is at least the one `mc_version` needs (it may be the
// bare word "java"), or a French error text. May download for minutes. Two calls for the
// same major never download or unpack at once: the second waits and then finds the first's.
Result<std::string> ensure_java(const std::string& mc_version);

// The path ensure_java would answer now, without downloading anything: the runtime found
// on the machine, or the one a download would unpack.
std::string java_path_to_come(const std::string& mc_version);

// The command: {found, path, required_version}, without downloading anything.
json get_java_status(const std::string& mc_version);

}  // namespace zelvin::minecraft
