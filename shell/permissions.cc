#include "shell/permissions.h"

#include <algorithm>
#include <cctype>

#include "shell/injected_scripts.h"

namespace zelvin::shell {
namespace {

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char found) {
           return std::tolower(static_cast<unsigned char>(found)) == wanted;
         });
}

}  // namespace

bool openable_address(std::string_view address) {
  return starts_with_folded(address, "mailto:") || starts_with_folded(address, "tel:") ||
         starts_with_folded(address, "http://") || starts_with_folded(address, "https://");
}

bool call_allowed(const CallOrigin& origin, std::string_view command, const json& args) {
  if (origin.window_label != MAIN_WINDOW || !origin.local_page) return false;
  if (!command.starts_with(OPENER_PREFIX)) return true;
  if (command == OPEN_URL) {
    if (!args.is_object()) return false;
    const auto url = args.find("url");
    return url != args.end() && url->is_string() && openable_address(url->get_ref<const std::string&>());
  }
  return command == REVEAL_ITEM_IN_DIR;
}

std::string refused_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed";
}

}  // namespace zelvin::shell
