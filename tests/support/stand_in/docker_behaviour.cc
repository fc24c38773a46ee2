#include "tests/support/stand_in/docker_behaviour.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/stand_in/stand_in_os.h"
#include "tests/support/test_files.h"

namespace zelvin::standin {
namespace fs = std::filesystem;

namespace {

using testkit::read_bytes;
using testkit::write_bytes;

long long number_in(const fs::path& path) {
  try {
    return std::stoll(read_bytes(path));
  } catch (...) {
    return 0;
  }
}

int say(std::FILE* stream, const std::string& text, int code) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
  return code;
}

// A command that never answers: it runs until the drive's time limit ends it.
[[noreturn]] void hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int run_docker(const std::vector<std::string>& all_args, const fs::path& state) {
  std::string call = path_utf8(fs::current_path());
  for (const std::string& arg : all_args) call += "|" + arg;
  write_bytes(state / "calls", call + "\n", std::ios::app);
  if (fs::exists(state / "watch")) {
    write_bytes(state / "progress_seen", read_bytes(fs::path(read_bytes(state / "watch"))) + "\n", std::ios::app);
  }
  std::deque<std::string> args(all_args.begin(), all_args.end());
  if (!args.empty() && args.front() == "info") {
    if (fs::exists(state / "info_hangs")) hang();
    const long long n = number_in(state / "info_count") + 1;
    write_bytes(state / "info_count", std::to_string(n) + "\n");
    if (n <= number_in(state / "info_hangs_through")) hang();
    const long long up_at = number_in(state / "up_at");
    if (up_at > 0 && n >= up_at) return say(stdout, "Server:\n Operating System: Docker Desktop\n", 0);
    return say(stderr,
               "error during connect: this error may indicate that the docker daemon is not running: open "
               "//./pipe/dockerDesktopLinuxEngine: The system cannot find the file specified.\n",
               1);
  }
  if (args.empty() || args.front() != "compose") {
    return say(stderr, "unknown command: " + (args.empty() ? std::string() : args.front()) + "\n", 1);
  }
  args.pop_front();
  // The project: given with -p, else the folder's name in lower case, as Compose picks it.
  std::string project = path_utf8(fs::current_path().filename());
  std::transform(project.begin(), project.end(), project.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (args.size() >= 2 && args.front() == "-p") {
    project = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  const fs::path p = state / "projects" / project;
  fs::create_directories(p);
  const std::string command = args.empty() ? "" : args.front();
  if (!args.empty()) args.pop_front();
  if (fs::exists(state / (command + "_hangs"))) hang();
  if (const long long code = number_in(state / (command + "_exit")); code != 0) {
    return say(stderr, command + " failed\n", static_cast<int>(code));
  }
  if (command == "up") {
    if (!fs::exists("docker-compose.yml")) return say(stderr, "no configuration file provided: not found\n", 14);
    write_bytes(p / "running", "db app\n");
    write_bytes(p / "folder", path_utf8(fs::current_path()) + "\n");
    return say(stderr, " Container " + project + "-db-1  Started\n", 0);
  }
  if (command == "stop") {
    write_bytes(p / "running", "");
  } else if (command == "ps") {
    // ps --status running --format {{.Name}} [service...]
    std::vector<std::string> wanted(args.size() > 4 ? args.begin() + 4 : args.end(), args.end());
    if (wanted.empty()) wanted = {"db", "app"};
    std::istringstream running(read_bytes(p / "running"));
    for (std::string service; running >> service;) {
      if (std::find(wanted.begin(), wanted.end(), service) != wanted.end()) {
        say(stdout, project + "-" + service + "-1\n", 0);
      }
    }
  } else if (command == "logs") {
    const bool stamps = std::find(args.begin(), args.end(), "--timestamps") != args.end();
    std::deque<std::string> tail;
    std::istringstream log(read_bytes(p / "app.log"));
    for (std::string line; std::getline(log, line);) {
      tail.push_back(line);
      if (tail.size() > 100) tail.pop_front();
    }
    std::string out;
    for (const std::string& line : tail) {
      const std::size_t space = line.find(' ');
      out += "zelvin_nextcloud_app  | " + (stamps || space == std::string::npos ? line : line.substr(space + 1)) + "\n";
    }
    say(stdout, out, 0);
    // Noted once the whole answer is written: a poll that docker never answered shows.
    write_bytes(state / "logs_answers", "logs\n", std::ios::app);
  }
  return 0;
}

}  // namespace zelvin::standin
