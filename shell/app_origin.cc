#include "shell/app_origin.h"

namespace zelvin::shell {

std::optional<std::string> page_key_for(std::string_view uri) {
  if (!app_address(uri)) return std::nullopt;
  std::string_view path = uri.substr(APP_ORIGIN.size() - 1);
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

}  // namespace zelvin::shell
