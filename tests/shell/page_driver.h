#pragma once
// Drives the real window from a test: runs the main loop until something holds, runs
// scripts in the page, and clicks with real input events.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/json_text.h"

namespace zelvin::shelltest {

// Runs the main loop until `done` holds (true) or `limit` has passed (false).
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

struct ScriptResult {
  bool ok = false;
  json value;         // the result, when ok
  std::string error;  // the exception's text, when not
};

// Runs `body` as the body of an async function in the page and waits for its result.
ScriptResult run_in_page(WebKitWebView* view, const std::string& body);

// Presses and releases a mouse button at (x, y) of the view, as the user would (X only).
void click(WebKitWebView* view, int x, int y, unsigned button, GdkModifierType modifiers);

}  // namespace zelvin::shelltest
