#include "app/name_rules.h"

#include "core/server_paths.h"
#include "platform/text.h"

namespace zelvin::app {

bool is_valid_new_server_name(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;
  if (platform::trim_unicode(name).empty()) return false;
  return core::is_plain_folder_name(name);
}

bool is_valid_rename_target(std::string_view name) {
  if (platform::trim_unicode(name).empty()) return false;
  if (name.find_first_of(" \"*/:<>?\\|") != std::string_view::npos) return false;
  return core::is_plain_folder_name(name);
}

}  // namespace zelvin::app
