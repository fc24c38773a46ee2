#pragma once
// Reading a file that another program keeps writing, such as a server's log. On Windows the
// file is opened shared for reading, writing and deletion, so that while it is read the
// server can still append to it, rename it or replace it with a new one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zelvin::platform {

struct SharedRead {
  std::uint64_t start = 0;  // where the bytes begin in the file
  std::string bytes;        // from there to the file's end as it was when read
};

// The bytes from `offset` on, or from the start when the file is now shorter than `offset`
// (another file, or one cut short). Nothing when the file can't be opened or read.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, std::uint64_t offset);

}  // namespace zelvin::platform
