#include "core/save_marks.h"

#include <system_error>

#include "core/file_io.h"

namespace zelvin::core {

Result<void> mark_save_begun(const std::filesystem::path& server_folder) {
  return write_file_text(server_folder / SAVE_MARK_FILE, "");
}

void mark_save_done(const std::filesystem::path& server_folder) {
  std::error_code ignored;
  std::filesystem::remove(server_folder / SAVE_MARK_FILE, ignored);
}

bool save_was_cut(const std::filesystem::path& server_folder) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(server_folder / SAVE_MARK_FILE, ec));
}

}  // namespace zelvin::core
