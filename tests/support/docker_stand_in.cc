#include "tests/support/docker_stand_in.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/docker_limits.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/support/test_files.h"

namespace zelvin::testkit {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

DockerStandIn::DockerStandIn() { fs::create_directories(state() / "projects"); }

void DockerStandIn::adjust(core::Environment& env) const {
  env.docker.docker_cli.clear();
  env.docker.docker_desktop = state() / "Docker Desktop.exe";
  env.docker.engine_checks = 4;
  env.docker.engine_check_pause = core::Millis(10);
  env.docker.first_start_pause = core::Millis(10);
  env.docker.engine_wait_limit = env.docker.query_limit = env.docker.probe_limit = env.docker.compose_stop_limit =
      env.docker.compose_up_limit = drive_answer_limit();
}

void DockerStandIn::readjust() const {
  core::Environment env = core::environment();
  adjust(env);
  core::set_environment(std::move(env));
}

void DockerStandIn::install(FakePrograms& programs, bool docker_exe, bool desktop) {
  bin_ = programs.bin();
  if (docker_exe) {
    programs.add("docker.exe", "docker " + state().string());
    programs.add("where", "on docker\nout " + this->docker_exe().string() + "{cr}\nexit 0\non\nexit 1");
  }
  if (desktop) write_stand_in(state() / "Docker Desktop.exe", "append " + (state() / "desktop_starts").string() + " started");
}

fs::path DockerStandIn::docker_exe() const { return bin_ / "docker.exe"; }

void DockerStandIn::found_without_where() const {
  fs::remove(bin_ / program_file_name("where"));
  change_docker_setup([this](core::DockerSetup& docker) { docker.docker_cli = docker_exe(); });
}

void DockerStandIn::engine_up_at(int check) { write_bytes(state() / "up_at", std::to_string(check) + "\n"); }

void DockerStandIn::info_hangs_through(int checks) {
  write_bytes(state() / "info_hangs_through", std::to_string(checks) + "\n");
}

void DockerStandIn::hang(const std::string& command) { write_bytes(state() / (command + "_hangs"), ""); }

void DockerStandIn::exit_code(const std::string& command, int code) {
  write_bytes(state() / (command + "_exit"), std::to_string(code) + "\n");
}

void DockerStandIn::set_running(const std::string& project, const std::string& services) {
  write_bytes(state() / "projects" / project / "running", services + "\n");
}

std::string DockerStandIn::running(const std::string& project) const {
  std::string text = read_bytes(state() / "projects" / project / "running");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void DockerStandIn::log_app(const std::string& project, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    char stamp[64];
    ++stamps_;
    std::snprintf(stamp, sizeof stamp, "2026-12-16T13:%02d:%02d.%09dZ ", stamps_ / 60 % 60, stamps_ % 60, stamps_);
    text += stamp + line + "\n";
  }
  write_bytes(state() / "projects" / project / "app.log", text, std::ios::app);
}

void DockerStandIn::watch_progress(const fs::path& progress_file) { write_bytes(state() / "watch", progress_file.string()); }

std::vector<std::string> DockerStandIn::progress_seen() const {
  return lines_of(read_bytes(state() / "progress_seen"));
}

std::vector<std::string> DockerStandIn::calls() const { return lines_of(read_bytes(state() / "calls")); }

int DockerStandIn::info_calls() const {
  const std::string text = read_bytes(state() / "info_count");
  return text.empty() ? 0 : std::stoi(text);
}

int DockerStandIn::logs_answers() const {
  return static_cast<int>(lines_of(read_bytes(state() / "logs_answers")).size());
}

int DockerStandIn::desktop_starts() const {
  // Each start the call made has begun a process by now; each notes its start, then ends.
  const fs::path desktop = state() / "Docker Desktop.exe";
  const auto deadline = std::chrono::steady_clock::now() + drive_answer_limit();
  while (program_runs(desktop) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return static_cast<int>(lines_of(read_bytes(state() / "desktop_starts")).size());
}

}  // namespace zelvin::testkit
