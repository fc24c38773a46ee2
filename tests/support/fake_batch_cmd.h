#pragma once

namespace zelvin::testkit {

// A stand-in `cmd` for the start.bat files that Zelvin writes: "/C call .\start.bat" or
// "/K call .\start.bat" in the working folder, its arguments kept in .cmd_args there. It runs
// @echo off, title, echo, echo., pause (reads a line), the pause that only a console
// window of its own (/K) gets, `start "T" /B /WAIT program args...` and a line that starts
// with a quoted program, the last two through sh's own quoting (%% read as %).
extern const char* const FAKE_BATCH_CMD;

}  // namespace zelvin::testkit
