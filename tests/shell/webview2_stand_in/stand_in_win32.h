#pragma once
// The one stand-in loader of the process: what it reports, what it plays, its turns on the
// window's thread and the environment it handed out.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "tests/shell/webview2_stand_in/report.h"
#include "tests/shell/webview2_stand_in/stage_win32.h"
#include "tests/shell/webview2_stand_in/web_view_objects_win32.h"

namespace zelvin::webview2_stand_in {

struct StandIn {
  explicit StandIn(std::filesystem::path folder);

  Report report;
  json play;  // play.json: what the page's life holds (page_life_win32.h)
  Stage stage;
  ComRef<Environment> environment;
};

// Made on the first environment asked for, on that thread; nothing before.
StandIn* stand_in();
StandIn& make_stand_in(std::filesystem::path folder);

// The failure that play.json's "fails" asks the creation of `what` ("environment",
// "controller") to end with, as {"what": ..., "hresult": ...}; nothing when it succeeds.
std::optional<HRESULT> failure_asked(std::string_view what);

// S_OK when a played method may run: on the window's thread, and (`closed`) not after the
// controller was closed. Otherwise notes the call and answers what a web view answers.
HRESULT check_call(const char* method, bool closed = false);

// The report of the stand-in (made already).
Report& report();
json rect_json(const RECT& rect);

std::string utf8(LPCWSTR text);
std::wstring wide(std::string_view text);

}  // namespace zelvin::webview2_stand_in
