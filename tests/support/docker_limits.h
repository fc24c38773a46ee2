#pragma once
// The time limits the tests give docker.exe and its stand-ins. A program start takes
// a second or two under wine, and several under a loaded machine: the limits leave it room
// there.

#include <chrono>
#include <string>

#include "core/environment.h"
#include "tests/support/under_wine.h"

namespace zelvin::testkit {

inline core::Millis drive_time_limit() { return core::Millis(under_wine() ? 10000 : 1500); }

// How long a call that meets a stuck program may take in all: the limit, then the time to end
// the program.
inline core::Millis drive_answer_bound() { return drive_time_limit() + core::Millis(8000); }

// The limit as the French messages say it (whole seconds, rounded up).
inline std::string drive_time_limit_text() { return under_wine() ? "10 s" : "2 s"; }

}  // namespace zelvin::testkit
