#include "tests/support/docker_stand_in.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zelvin::testkit {
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | mode) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The shell's own quoting of a path put inside the scripts.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

DockerStandIn::DockerStandIn() { fs::create_directories(state() / "projects"); }

void DockerStandIn::adjust(core::Environment& env, core::Millis limit) const {
  env.docker.docker_cli.clear();
  env.docker.docker_desktop = state() / "Docker Desktop.exe";
  env.docker.engine_checks = 4;
  env.docker.engine_check_pause = core::Millis(10);
  env.docker.first_start_pause = core::Millis(10);
  env.docker.query_limit = env.docker.probe_limit = env.docker.compose_stop_limit = env.docker.compose_up_limit = limit;
}

void DockerStandIn::install(FakePrograms& programs, bool docker_exe, bool desktop) {
  bin_ = programs.bin();
  const std::string s = quoted(state());
  if (docker_exe) {
    programs.write_program("docker.exe", "state=" + s + R"SH(
{ printf '%s' "$PWD"; for a in "$@"; do printf '|%s' "$a"; done; echo; } >> "$state/calls"
[ -f "$state/watch" ] && { cat "$(cat "$state/watch")" 2>/dev/null; echo; } >> "$state/progress_seen"
if [ "$1" = info ]; then
  [ -f "$state/info_hangs" ] && exec sleep 60
  n=$(( $(cat "$state/info_count" 2>/dev/null || echo 0) + 1 ))
  echo "$n" > "$state/info_count"
  up_at=$(cat "$state/up_at" 2>/dev/null || echo 0)
  if [ "$up_at" -gt 0 ] && [ "$n" -ge "$up_at" ]; then echo "Server:"; echo " Operating System: Docker Desktop"; exit 0; fi
  echo "error during connect: this error may indicate that the docker daemon is not running: open //./pipe/dockerDesktopLinuxEngine: The system cannot find the file specified." >&2
  exit 1
fi
[ "$1" = compose ] || { echo "unknown command: $1" >&2; exit 1; }
shift
project=$(basename "$PWD" | tr 'A-Z' 'a-z')
if [ "$1" = -p ]; then project=$2; shift 2; fi
p="$state/projects/$project"
mkdir -p "$p"
cmd=$1
shift
[ -f "$state/${cmd}_hangs" ] && exec sleep 60
code=$(cat "$state/${cmd}_exit" 2>/dev/null || echo 0)
[ "$code" = 0 ] || { echo "$cmd failed" >&2; exit "$code"; }
case $cmd in
  up) [ -f docker-compose.yml ] || { echo "no configuration file provided: not found" >&2; exit 14; }
      echo "db app" > "$p/running"; echo "$PWD" > "$p/folder"
      echo " Container $project-db-1  Started" >&2 ;;
  stop) : > "$p/running" ;;
  ps) shift 4
      want=" ${*:-db app} "
      for service in $(cat "$p/running" 2>/dev/null); do
        case $want in *" $service "*) echo "$project-$service-1" ;; esac
      done ;;
  logs) stamps=no
      for a in "$@"; do [ "$a" = --timestamps ] && stamps=yes; done
      tail -n 100 "$p/app.log" 2>/dev/null | while IFS= read -r line; do
        if [ $stamps = yes ]; then printf 'zelvin_nextcloud_app  | %s\n' "$line"
        else printf 'zelvin_nextcloud_app  | %s\n' "${line#* }"; fi
      done ;;
esac
exit 0)SH");
    programs.write_program("where", "[ \"$1\" = docker ] || exit 1\nprintf '%s\\r\\n' " + quoted(this->docker_exe()));
  }
  if (desktop) {
    const fs::path program = state() / "Docker Desktop.exe";
    write(program, "#!/bin/sh\necho started >> " + s + "/desktop_starts\n");
    fs::permissions(program, fs::perms::owner_all);
  }
}

fs::path DockerStandIn::docker_exe() const { return bin_ / "docker.exe"; }

void DockerStandIn::engine_up_at(int check) { write(state() / "up_at", std::to_string(check) + "\n"); }

void DockerStandIn::hang(const std::string& command) { write(state() / (command + "_hangs"), ""); }

void DockerStandIn::exit_code(const std::string& command, int code) {
  write(state() / (command + "_exit"), std::to_string(code) + "\n");
}

void DockerStandIn::set_running(const std::string& project, const std::string& services) {
  write(state() / "projects" / project / "running", services + "\n");
}

std::string DockerStandIn::running(const std::string& project) const {
  std::string text = file_text(state() / "projects" / project / "running");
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
  write(state() / "projects" / project / "app.log", text, std::ios::app);
}

void DockerStandIn::watch_progress(const fs::path& progress_file) { write(state() / "watch", progress_file.string()); }

std::vector<std::string> DockerStandIn::progress_seen() const {
  return lines_of(file_text(state() / "progress_seen"));
}

std::vector<std::string> DockerStandIn::calls() const { return lines_of(file_text(state() / "calls")); }

int DockerStandIn::info_calls() const {
  const std::string text = file_text(state() / "info_count");
  return text.empty() ? 0 : std::stoi(text);
}

int DockerStandIn::desktop_starts() const {
  return static_cast<int>(lines_of(file_text(state() / "desktop_starts")).size());
}

}  // namespace zelvin::testkit
