#include "app/name_rules.h"

#include "core/server_paths.h"
#include "platform/text.h"

namespace zelvin::app {

bool is_valid_server_name(std::string_view name) {
  if (!core::is_windows_folder_name(name)) return false;
  if (platform::trim_unicode(name).empty()) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return !platform::has_format_character(name);
}

bool is_valid_new_name(std::string_view name) {
  return is_valid_server_name(name) && name.find(' ') == std::string_view::npos;
}

}  // namespace zelvin::app
