#include "drive/docker_engine.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/server_paths.h"
#include "drive/docker_diagnosis.h"
#include "drive/docker_exe.h"
#include "drive/limited_run.h"
#include "platform/process.h"

namespace zelvin::drive {
namespace fs = std::filesystem;

namespace {

bool docker_desktop_exists() {
  const fs::path& program = core::environment().docker.docker_desktop;
  std::error_code ec;
  return !program.empty() && fs::exists(program, ec);
}

// Started and let go: Docker Desktop lives on by itself. A failed start is passed over;
// the checks that follow tell whether the engine came up anyway.
void start_docker_desktop() {
  platform::ProcessRequest request;
  request.program = core::path_text(core::environment().docker.docker_desktop);
  request.stdin_mode = request.stdout_mode = request.stderr_mode = platform::Stream::Null;
  request.window = platform::Window::hidden;
  (void)platform::start_process(request);
}

std::string engine_not_answering_text() {
  return no_answer_text("docker info", core::environment().docker.query_limit) +
         " Le moteur Docker est bloqué : redémarre Docker Desktop (ou le PC), puis réessaie.";
}

}  // namespace

EngineState docker_engine_state(const fs::path& docker) {
  ProgramAnswer info = run_limited({core::path_text(docker), {"info"}, {}, {}, core::environment().docker.query_limit});
  switch (info.outcome) {
    case ProgramAnswer::Outcome::finished:
      return info.exit_code == 0 ? EngineState::running : EngineState::down;
    case ProgramAnswer::Outcome::timed_out:
      return EngineState::not_answering;
    case ProgramAnswer::Outcome::not_started:
      return EngineState::down;
  }
  return EngineState::down;
}

bool docker_engine_running() {
  const auto docker = find_docker_exe();
  return docker && docker_engine_state(*docker) == EngineState::running;
}

bool docker_desktop_installed() { return find_docker_exe().has_value() || docker_desktop_exists(); }

Result<fs::path> ensure_docker_engine() {
  const auto docker = find_docker_exe();
  if (!docker) return fail(DOCKER_EXE_MISSING);

  const core::DockerSetup& setup = core::environment().docker;
  const auto wait_end = std::chrono::steady_clock::now() + setup.engine_wait_limit;
  EngineState state = docker_engine_state(*docker);
  if (state == EngineState::running) return *docker;

  // A first check that doesn't answer tells nothing of Docker Desktop: the engine may be
  // down behind a stuck query as well as booting. Started once either way.
  if (docker_desktop_exists()) start_docker_desktop();
  for (int check = 0; check < setup.engine_checks && std::chrono::steady_clock::now() < wait_end; ++check) {
    state = docker_engine_state(*docker);
    if (state == EngineState::running) return *docker;
    std::this_thread::sleep_for(setup.engine_check_pause);
  }
  if (state == EngineState::not_answering) return fail(engine_not_answering_text());
  return fail(diagnose_docker_failure());
}

}  // namespace zelvin::drive
