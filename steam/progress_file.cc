#include "steam/progress_file.h"

#include "core/file_io.h"
#include "core/json_text.h"

namespace zelvin::steam {

void write_progress_file(const std::filesystem::path& file, std::uint8_t step, const std::string& msg) {
  const json record = {{"msg", msg}, {"step", step}, {"ts", 0}};
  // Replaced whole, so that the page's poll never reads a half-written record.
  (void)core::write_file_text(file, core::render_compact(record));
}

}  // namespace zelvin::steam
