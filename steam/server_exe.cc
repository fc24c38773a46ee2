#include "steam/server_exe.h"

#include <system_error>

#include "core/server_paths.h"
#include "platform/text.h"

namespace zelvin::steam {

std::optional<std::filesystem::path> existing_exe(std::span<const std::filesystem::path> candidates) {
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string first_existing_exe(std::span<const std::filesystem::path> candidates, const char* bare_name) {
  const std::string text = core::path_text(existing_exe(candidates).value_or(candidates.front()));
  return platform::is_valid_utf8(text) ? text : bare_name;
}

}  // namespace zelvin::steam
