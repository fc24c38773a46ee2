// A stand-in of steamcmd.exe that runs the same on every system. Each run counts itself in
// runs.txt in its working folder (the SteamCMD folder), keeps its arguments in args.N and
// the progress record it found in the install folder in progress.N, adds "start N" and, as
// it exits, "end N" to runs.log, prints a real-shaped session and exits with the N-th code
// (the last one past the end). A run that exits with 0 leaves the game's server program in
// the install folder, as SteamCMD does: PalServer.exe for Palworld (2394010),
// ShooterGame/Binaries/Win64/ShooterGameServer.exe for ARK (376030).
//
// What it does is read from steamcmd.conf in its working folder, one setting a line:
//   codes C1 C2...   the exit codes of the runs in order (default: 0)
//   pause MS         the pause after each progress line
//   bad-byte         a line with a byte that is not UTF-8, then one more success line
//   wait FILE        before exiting, waits until FILE exists
//   silent MARKER    starts a process of its own that writes MARKER after 3 minutes, puts
//                    that process's id and a line feed in MARKER.pid, printing a line every
//                    100 ms meanwhile, prints one more and then nothing until it is ended
//                    (a run that goes quiet)
//   installs PATH... what a run that exits with 0 leaves in the install folder instead
//                    (paths relative to it; none: nothing at all)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/utf8_path.h"

namespace {

namespace fs = std::filesystem;
namespace platform = zelvin::platform;
using namespace std::chrono_literals;

constexpr const char* LATE_MARK_ARG = "--late-mark";

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::app) << text; }

void say(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
}

struct Settings {
  std::vector<int> codes{0};
  int pause_ms = 0;
  bool bad_byte = false;
  std::string wait_for;
  std::string silent_marker;
  std::optional<std::vector<std::string>> installs;
};

Settings read_settings() {
  Settings settings;
  std::istringstream lines(text_of("steamcmd.conf"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (key == "codes") {
      settings.codes.clear();
      std::istringstream codes(rest);
      for (int code; codes >> code;) settings.codes.push_back(code);
    } else if (key == "pause") {
      settings.pause_ms = std::stoi(rest);
    } else if (key == "bad-byte") {
      settings.bad_byte = true;
    } else if (key == "wait") {
      settings.wait_for = rest;
    } else if (key == "silent") {
      settings.silent_marker = rest;
    } else if (key == "installs") {
      settings.installs.emplace();
      std::istringstream paths(rest);
      for (std::string path; paths >> path;) settings.installs->push_back(path);
    }
  }
  return settings;
}

std::vector<std::string> server_program_of(const std::string& app_id) {
  if (app_id == "2394010") return {"PalServer.exe"};
  if (app_id == "376030") return {"ShooterGame/Binaries/Win64/ShooterGameServer.exe"};
  return {};
}

void install(const fs::path& folder, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const fs::path path = folder / platform::utf8_path(file);
    fs::create_directories(path.parent_path());
    write(path, "stand-in server program\n");
  }
}

int go_quiet(const std::string& self, const std::string& marker) {
  // A line every 100 ms until the process of its own is started and its id written (a
  // program start takes seconds under wine): the run goes quiet only after that, so the
  // silence limit never comes before the id.
  std::atomic<bool> written{false};
  std::jthread ticking([&] {
    while (!written) {
      say(stdout, "Loading Steam API...\n");
      std::this_thread::sleep_for(100ms);
    }
  });
  platform::ProcessRequest request;
  request.program = self;
  request.args = {LATE_MARK_ARG, marker};
  request.stdout_mode = request.stderr_mode = platform::Stream::Null;
  auto late = platform::start_process(request);
  if (!late) return 70;
  // Whole before it is seen: written beside, then renamed in.
  const fs::path pid_file = platform::utf8_path(marker + ".pid");
  fs::path temp = pid_file;
  temp += ".new";
  write(temp, std::to_string(late->pid()) + "\n");
  fs::rename(temp, pid_file);
  written = true;
  ticking.join();
  say(stdout, "Loading Steam API...OK\n");
  std::this_thread::sleep_for(600s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == LATE_MARK_ARG) {
    std::this_thread::sleep_for(3min);
    write(platform::utf8_path(args[1]), "");
    return 0;
  }
  const Settings settings = read_settings();
  if (!settings.silent_marker.empty()) return go_quiet(argv[0], settings.silent_marker);

  const std::string runs = text_of("runs.txt");
  const int n = (runs.empty() ? 0 : std::stoi(runs)) + 1;
  write("runs.txt", std::to_string(n) + "\n");
  append("runs.log", "start " + std::to_string(n) + "\n");
  std::string listed;
  for (const std::string& arg : args) listed += arg + "\n";
  write("args." + std::to_string(n), listed);
  if (args.size() > 1) {
    const fs::path progress = platform::utf8_path(args[1]) / "install_progress.json";
    if (fs::exists(progress)) write("progress." + std::to_string(n), text_of(progress));
  }

  const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(settings.pause_ms)); };
  say(stdout, "Redirecting stderr to 'logs/stderr.txt'\n");
  say(stdout, "[  0%] Checking for available updates...\n");
  say(stderr, "[----] Update complete, launching...\n");
  pause();
  say(stdout, " Update state (0x3) reconfiguring, progress: 0.00 (0 / 0)\r\n");
  pause();
  say(stdout, " Update state (0x61) downloading, progress: 1.31 (32944546 / 2521022188)\n");
  pause();
  say(stdout, " Update state (0x101) committing, progress: 99.00 (2496 / 2521)\n");
  pause();
  const std::size_t pick = std::min<std::size_t>(static_cast<std::size_t>(n), settings.codes.size()) - 1;
  const int code = settings.codes[pick];
  say(stdout, code == 0 ? "Success! App '2394010' fully installed.\n"
                        : "Error! App '2394010' state is 0x202 after update job.\n");
  if (settings.bad_byte) say(stdout, "bad \xFF byte\nSuccess! App already up to date.\n");
  if (code == 0 && args.size() > 5) {
    install(platform::utf8_path(args[1]), settings.installs.value_or(server_program_of(args[5])));
  }
  if (!settings.wait_for.empty()) {
    while (!fs::exists(platform::utf8_path(settings.wait_for))) std::this_thread::sleep_for(10ms);
  }
  append("runs.log", "end " + std::to_string(n) + "\n");
  return code;
}
