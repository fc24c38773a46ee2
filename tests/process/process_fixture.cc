#include "tests/process/process_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <variant>

#include "core/server_meta.h"
#include "core/server_paths.h"
#include "platform/system.h"
#include "platform/utf8_path.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/support/stand_in.h"

namespace zelvin::testkit {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

bool no_console_window() { return under_wine() && !platform::env_var("DISPLAY"); }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::int64_t pid_in(const std::filesystem::path& file) {
  std::int64_t pid = 0;
  eventually([&] {
    const std::string text = read_text(file);
    if (text.empty() || text.back() != '\n') return false;
    pid = std::stoll(text);
    return true;
  });
  return pid;
}

namespace {

void tighten_waits(core::Environment& env) {
  env.waits.stop_grace = 300ms;
  env.waits.minecraft_stop_grace = 300ms;
  env.waits.unasked_stop_pause = 300ms;
  env.waits.console_write_limit = 300ms;
  env.waits.log_tail_create_tries = 3;
  env.waits.log_tail_create_wait = 10ms;
  env.waits.log_tail_missing_wait = 10ms;
  env.waits.log_tail_pass_wait = 10ms;
}

#ifndef _WIN32
// cmd as the servers use it: "/C call SCRIPT" or "/K call SCRIPT", run with sh in the
// working folder. Its arguments are kept in .cmd_args there. A SCRIPT starting with .\ is
// taken from the working folder alone; a bare SCRIPT is looked for in the working folder
// first, as cmd does, and on PATH alone with NoDefaultCurrentDirectoryInExePath set.
constexpr const char* FAKE_CMD = R"(printf '%s\n' "$@" > .cmd_args
case "$1" in
  /C|/K) [ "$#" -eq 3 ] && [ "$2" = call ] || exit 64; script=$3 ;;
  *) exit 64 ;;
esac
case "$script" in
  '.\'*) script=./${script#??} ;;
  */*) ;;
  *) if [ -z "${NoDefaultCurrentDirectoryInExePath+set}" ] && [ -f "$script" ]; then script=./$script
     else script=$(command -v "$script") || exit 9; fi ;;
esac
exec sh "$script")";
// start.bat as that cmd runs it: the server's stand-in in its folder.
constexpr const char* RUN_SERVER = "exec ./server\n";
#else
// Windows' own cmd runs start.bat.
constexpr const char* RUN_SERVER = "@server.exe\r\n";
#endif

}  // namespace

ProcessTest::ProcessTest() : root_(tighten_waits) {
#ifndef _WIN32
  programs_.write_program("cmd", FAKE_CMD);
#endif
}

ProcessTest::~ProcessTest() {
  // Servers left running end here, before their folders go.
  for (const std::string& name : process::running_server_names()) (void)process::stop_server(name);
  EXPECT_TRUE(eventually([] { return process::running_server_names().empty(); }));
  // A watcher lets go of its process as its last step.
  for (const auto& process : started_) {
    EXPECT_TRUE(eventually([&] { return process.use_count() == 1; }));
  }
}

Result<json> ProcessTest::start(const std::string& name, bool show_cmd) {
  Result<json> answer = process::start_server(name, show_cmd);
  if (answer) {
    if (std::optional<process::RunningServer> entry = process::find_running_server(name)) {
      started_.push_back(entry->process);
    }
  }
  return answer;
}

std::filesystem::path ProcessTest::make_server(const std::string& name, const json& meta,
                                               const std::optional<std::string>& start_bat) {
  const std::filesystem::path folder = core::server_dir(name);
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(core::write_meta(folder, meta).ok());
  if (start_bat) {
    std::ofstream out(folder / "start.bat", std::ios::binary);
    out << *start_bat;
  }
  return folder;
}

std::filesystem::path ProcessTest::make_script_server(const std::string& name, const std::string& script) {
  const std::filesystem::path folder =
      make_server(name, json{{"name", name}, {"game", "palworld"}, {"status", "offline"}}, RUN_SERVER);
  write_stand_in(folder / program_file_name("server"), script);
  return folder;
}

std::string ProcessTest::status_of(const std::string& name) {
  core::MetaRead read = core::read_meta(core::server_dir(name));
  const json* meta = std::get_if<json>(&read);
  if (!meta || !meta->is_object() || !meta->contains("status")) return "";
  return (*meta)["status"].get<std::string>();
}

std::vector<std::string> ProcessTest::logs_until(const std::string& name, std::size_t count) {
  std::vector<std::string> lines;
  eventually([&] {
    Result<json> answer = process::get_server_logs(name);
    if (!answer) return true;
    for (const json& line : *answer) lines.push_back(line.get<std::string>());
    return lines.size() >= count;
  });
  return lines;
}

}  // namespace zelvin::testkit
