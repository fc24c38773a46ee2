#pragma once
// The texts that the stand-in hands to the program in memory from CoTaskMemAlloc, and what
// became of them: a malloc spy, registered with the first one, sees every CoTaskMemFree of
// the process, so a text the program never frees, or frees twice, shows in the counts.

#include <windows.h>

#include <string>

#include "core/json_text.h"

namespace zelvin::webview2_stand_in {

// A copy of `text` for the program to free, as a web view hands one out.
LPWSTR hand_out_text(const std::wstring& text);

// {"handed_out": n, "freed": n, "freed_again": n}: texts handed out, those the program freed,
// and frees of a text already freed.
json text_counts();

}  // namespace zelvin::webview2_stand_in
