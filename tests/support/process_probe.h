#pragma once
#include <cstdint>

namespace zelvin::testkit {

// A process with this id exists and has not ended (POSIX: and is not a zombie).
bool process_alive(std::int64_t pid);

// This Windows program runs under wine (never true elsewhere).
bool running_under_wine();

// Why the tests of a visible console skip under wine: without a display it cannot open a
// console window, and the programs started in one fail.
inline constexpr const char* WINE_NO_CONSOLE_WINDOW =
    "wine without a display cannot open a console window of its own (CREATE_NEW_CONSOLE)";

}  // namespace zelvin::testkit
