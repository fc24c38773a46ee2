#pragma once
// Which file a path names right now, so that a file replaced under the same name (renamed
// over, or deleted and made anew) can be told from the one that was there before.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zelvin::platform {

struct FileIdentity {
  std::uint64_t volume = 0;  // POSIX: the device; Windows: 0 (see handle_identity)
  std::uint64_t index = 0;   // POSIX: the inode; Windows: the file index
  bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names no file that can be looked at.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace zelvin::platform
