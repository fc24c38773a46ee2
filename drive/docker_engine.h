#pragma once
// Docker Desktop and its engine: whether they are there, and the one start-and-wait of the
// engine that the drive's install and start share.

#include <filesystem>

#include "platform/result.h"

namespace zelvin::drive {

inline constexpr const char* DOCKER_EXE_MISSING = "docker.exe introuvable — installation Docker incomplète.";

enum class EngineState { running, down, not_answering };

// `docker info` with that docker.exe, within the query time limit: running when it ends
// with 0, not_answering when it had to be stopped, down otherwise.
EngineState docker_engine_state(const std::filesystem::path& docker);

// find_docker_exe, then its engine's state; false without docker.exe.
bool docker_engine_running();

// docker.exe found, or the Docker Desktop program there.
bool docker_desktop_installed();

// The path of docker.exe once the engine answers. An engine that is down, or whose first
// check doesn't answer in time, gets Docker Desktop started (once); then come the
// environment's checks, a pause after each, until they or the wait's time budget are spent.
// A check that `docker info` doesn't answer in time counts as not up yet. Fails with
// DOCKER_EXE_MISSING, with the French time-out text when the last check wasn't answered,
// or else with the explanation of diagnose_docker_failure.
Result<std::filesystem::path> ensure_docker_engine();

}  // namespace zelvin::drive
