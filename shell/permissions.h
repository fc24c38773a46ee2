#pragma once
// What a call from the page may do. The page served from the page files in the window
// "main" may call every command of the application's table and, of the opener, open a
// mail, telephone or web address with the system's default handler or reveal an item in
// its folder. Nothing else is granted: not opening a local path, and nothing to any
// other window or to a page that is not the application's own.

#include <string>
#include <string_view>

#include "core/json_text.h"

namespace zelvin::shell {

inline constexpr std::string_view MAIN_WINDOW = "main";

struct CallOrigin {
  std::string window_label;
  bool local_page = false;  // the page came from the page files, under the app's own origin
};

bool call_allowed(const CallOrigin& origin, std::string_view command, const json& args);

// A "mailto:" or "tel:" address, or an "http://" or "https://" one (scheme in any case).
bool openable_address(std::string_view address);

// The shell's answer to a call it refuses.
std::string refused_text(std::string_view command);

}  // namespace zelvin::shell
