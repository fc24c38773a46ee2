#include "platform/shared_read.h"

#include <fstream>

namespace zelvin::platform {

// POSIX lets other programs rename or delete a file that is open, so a plain stream will do.
std::optional<SharedRead> read_shared_from(const std::filesystem::path& path, std::uint64_t offset) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (!file || end < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(end);
  SharedRead read;
  read.start = offset <= size ? offset : 0;
  if (read.start == size) return read;
  read.bytes.resize(static_cast<std::size_t>(size - read.start));
  file.seekg(static_cast<std::streamoff>(read.start));
  file.read(read.bytes.data(), static_cast<std::streamsize>(read.bytes.size()));
  if (file.bad() || (file.fail() && !file.eof())) return std::nullopt;
  read.bytes.resize(static_cast<std::size_t>(file.gcount()));
  return read;
}

}  // namespace zelvin::platform
