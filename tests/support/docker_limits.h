#pragma once
// The time limits the tests give docker.exe and the drive's other programs. A stand-in run
// takes a fraction of a second under a sanitizer on a loaded machine, and a program start
// takes seconds under wine: a call that answers has a limit it never comes near. A call that
// must reach its limit meets a stand-in that never answers, and only that call has the short
// limit. Where one limit covers both (`where`, `docker info` and the compose queries share
// the query limit), it is the shared one: the hung call then lasts that long.

#include <chrono>
#include <functional>
#include <string>

#include "core/environment.h"
#include "tests/support/under_wine.h"

namespace zelvin::testkit {

// The limit of calls that answer, and the engine wait's budget.
inline core::Millis drive_answer_limit() { return core::Millis(under_wine() ? 600000 : 120000); }

// The limit of the one call that meets a stand-in that never answers: not whole seconds,
// so that the French message's rounding up shows.
inline core::Millis drive_hang_limit() { return core::Millis(under_wine() ? 3500 : 1500); }
// That limit as the French messages say it.
inline std::string drive_hang_limit_text() { return under_wine() ? "4 s" : "2 s"; }

// A limit that calls which answer and a call that never answers run under: ten times what a
// call that answers takes on a loaded machine (under wine, a program start beside many).
inline core::Millis drive_shared_limit() { return core::Millis(under_wine() ? 60000 : 15000); }

// How long a drive call may take in all that runs programs which answer and at most one that
// never does: the hang limit, ten times what the others take on a loaded machine, and the
// time to end the stuck one. Below drive_answer_limit(), so a stuck program left to the wrong
// limit shows.
inline core::Millis drive_answer_bound() { return drive_hang_limit() + core::Millis(under_wine() ? 240000 : 60000); }

// Changes the drive's setup in the installed environment: one case's limits.
inline void change_docker_setup(const std::function<void(core::DockerSetup&)>& change) {
  core::Environment env = core::environment();
  change(env.docker);
  core::set_environment(std::move(env));
}

// One of the drive's limits in the installed environment:
// set_limit(&core::DockerSetup::query_limit, drive_hang_limit()).
inline void set_limit(core::Millis core::DockerSetup::*limit, core::Millis value) {
  change_docker_setup([&](core::DockerSetup& docker) { docker.*limit = value; });
}

}  // namespace zelvin::testkit
