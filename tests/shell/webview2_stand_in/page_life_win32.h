#pragma once
// The page's life as the stand-in plays it once the program has navigated: the page's own
// navigation, its files asked for through the web-resource handler, the calls of the
// page's transport and their answers, navigations away and a new window, the window resized,
// moved and closed. What it holds comes from play.json:
//   pages        the paths asked for under the navigated page's origin
//   rounds       lists of calls, played one after the other. A call is {id, body[, source]
//                [, answered]}: posted as the transport's web message {id, body}, from
//                `source` (the page itself when left out), and waited for unless `answered`
//                is false; or {navigation: {uri, user_initiated}}, raised between calls.
//                Once a round's awaited answers came, the stand-in waits as long again for
//                any answer that should not come
//   answer_wait_ms  the longest wait for a round's answers
//   navigations  {uri, user_initiated}: NavigationStarting raised for each
//   new_windows  {uri, user_initiated}: NewWindowRequested raised for each
//   resize       [width, height] of the window, then move [x, y]; then the window is closed
//   fails        {what: "environment" or "controller", hresult}: that creation fails so
//                (its completion handler gets the HRESULT), and nothing is played

#include "tests/shell/webview2_stand_in/web_view_objects_win32.h"

namespace zelvin::webview2_stand_in {

void play_page_life(Controller& controller);

}  // namespace zelvin::webview2_stand_in
