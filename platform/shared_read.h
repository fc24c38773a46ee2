#pragma once
// Reading a file that another program keeps writing, such as a server's log. On Windows the
// file is opened shared for reading, writing and deletion, so that while it is read the
// server can still append to it, move it aside or delete it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace zelvin::platform {

struct SharedRead {
  FileIdentity file;        // the file that was read: the name can meanwhile be another's
  std::uint64_t start = 0;  // where the bytes begin in it
  std::string bytes;        // from there to its end as it was when read
};

// Opens the file at `path` once and reads it from `offset` when it is still `file`; from its
// start when it is another one, or now shorter than `offset` (cut short). Nothing when it
// can't be opened or read.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, const std::optional<FileIdentity>& file,
                                           std::uint64_t offset);

}  // namespace zelvin::platform
