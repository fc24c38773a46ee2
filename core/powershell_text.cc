#include "core/powershell_text.h"

#include "core/server_paths.h"

namespace zelvin::core {

std::string powershell_quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path_text(path)) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace zelvin::core
