#pragma once
// Checksums of downloaded files, to compare with the ones their services publish.

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::minecraft {

enum class Digest { Sha1, Sha256 };

// The file's digest in lower-case hexadecimal; the error is the system's description.
Result<std::string> file_digest(const std::filesystem::path& file, Digest kind);

// True when the file's digest equals `expected_hex` (either letter case).
bool file_matches(const std::filesystem::path& file, Digest kind, const std::string& expected_hex);

}  // namespace zelvin::minecraft
