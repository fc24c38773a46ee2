#include "bench/window/bench_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zelvin::bench {
namespace {

// cmd as the server's start uses it ("/C call .\start.bat" in the server's folder), run with sh.
constexpr const char* FAKE_CMD = R"sh(#!/bin/sh
[ "$1" = /C ] && [ "$2" = call ] && [ "$3" = '.\start.bat' ] || exit 64
exec sh ./start.bat
)sh";

constexpr const char* RECORD = R"({
  "game": "palworld",
  "max_players": 8,
  "name": "Bench",
  "network": "playit",
  "ram": 16,
  "server_type": "Palworld Dédié",
  "status": "offline",
  "version": "latest"
})";

std::string one_line(std::string script) {
  std::replace(script.begin(), script.end(), '\n', ' ');
  return script;
}

}  // namespace

void fail(const std::string& why) {
  std::fprintf(stderr, "window_bench: %s\n", why.c_str());
  std::_Exit(1);
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

Setting::Setting(const std::string& server_script) {
  std::filesystem::create_directories(server_dir);
  std::filesystem::create_directories(bin);
  reset_record();
  std::ofstream(server_dir / "start.bat") << server_script;
  std::ofstream(bin / "cmd") << FAKE_CMD;
  std::filesystem::permissions(bin / "cmd", std::filesystem::perms::owner_all);
}

void Setting::reset_record() const { std::ofstream(server_dir / "zelvin.json") << RECORD; }

Window::Window(const Setting& setting, const std::string& acceleration, bool bare)
    : start_(std::chrono::steady_clock::now()) {
  platform::ProcessRequest request;
  request.program = std::filesystem::read_symlink("/proc/self/exe").string();
  request.args = {bare ? "--bare-window" : "--product-window", acceleration};
  request.stdin_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Null;
  const char* path = std::getenv("PATH");
  request.extra_env = {{"HOME", setting.home.path().string()},
                       {"XDG_DATA_HOME", (setting.home.path() / "data").string()},
                       {"XDG_CACHE_HOME", (setting.home.path() / "cache").string()},
                       {"ZELVIN_BENCH_ROOT", setting.root.string()},
                       {"PATH", setting.bin.string() + ":" + (path ? path : "/usr/bin:/bin")}};
  auto child = platform::start_process(request);
  if (!child) fail("cannot start the window: " + child.error());
  child_.emplace(std::move(*child));
  out_.emplace(std::move(*child_->take_stdout()));
  in_.emplace(std::move(*child_->take_stdin()));
}

Window::~Window() {
  child_->end_tree();
  child_->wait();
}

double Window::until(const std::string& what) {
  const std::string line = next_line();
  if (line != what) fail("expected " + what + ", the window said: " + line);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Window::send(const std::string& script) {
  if (!in_->write_all(one_line(script) + "\n")) fail("the window no longer reads its input");
}

std::string Window::answer() {
  const std::string line = next_line();
  if (!line.starts_with("ok ")) fail("the page failed: " + line);
  return line.substr(3);
}

std::string Window::next_line() {
  std::string line;
  if (out_->read_line(line) != platform::PipeReader::ReadStatus::Data) fail("the window ended");
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace zelvin::bench
