#pragma once
// The app's own origin, under which every window backend serves the page files.

#include <optional>
#include <string>
#include <string_view>

namespace zelvin::shell {

inline constexpr const char* APP_SCHEME = "zelvin";
inline constexpr std::string_view APP_ORIGIN = "zelvin://localhost/";

// Whether an address is on the app's own origin.
inline bool app_address(std::string_view uri) { return uri.starts_with(APP_ORIGIN); }

// The page-file key that an address on the app's origin asks for ("/index.html"), without
// its query or fragment; nothing for an address elsewhere.
std::optional<std::string> page_key_for(std::string_view uri);

}  // namespace zelvin::shell
