#pragma once
// The two scripts the shell puts into the page before the page's own script runs: its
// script interface (window.__ZELVIN__ with core.invoke and the opener's module) and the
// opener's link interception. Their sources are shell/scripts/*.js, carried in the program.

#include <string>
#include <string_view>

namespace zelvin::shell {

// The opener's own commands; they never reach the application's dispatcher.
inline constexpr std::string_view OPENER_PREFIX = "plugin:opener|";
inline constexpr std::string_view OPEN_URL = "plugin:opener|open_url";
inline constexpr std::string_view OPEN_PATH = "plugin:opener|open_path";
inline constexpr std::string_view REVEAL_ITEM_IN_DIR = "plugin:opener|reveal_item_in_dir";

// The interface script bound to a transport: a JavaScript function expression
// (id, body, settle) => void that carries one call's JSON text {"cmd","args"} to the
// native side. The answer is handed to settle(id, ok, jsonText), by the transport or by
// the native side through window.__zelvin_settle(id, ok, jsonText).
std::string core_interface_script(std::string_view transport);

std::string_view opener_click_script();

// Filled in by the generated source. The WebView2 window's transport is carried on every
// system, so that its script is the same everywhere it is tested.
extern const std::string_view CORE_INTERFACE_SOURCE;
extern const std::string_view OPENER_CLICK_SOURCE;
extern const std::string_view WEBVIEW2_TRANSPORT_SOURCE;

}  // namespace zelvin::shell
