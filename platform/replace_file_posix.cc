#include "platform/replace_file.h"

namespace zelvin::platform {

// POSIX renames over a file whoever has it open.
std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

}  // namespace zelvin::platform
