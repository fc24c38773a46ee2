// A whole run of one server through the real command table, as the page drives it: its
// record written by the system's own writer in a temporary root, its settings saved (which
// writes its start.bat), then listed, started, its console read and fed, and stopped. The
// server program is a stand-in that the start.bat runs; on Windows the system's own cmd
// runs the script. Ends with 0 when every step answered as expected.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/server_meta.h"
#include "core/server_paths.h"
#include "tests/app/call_command.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"
#ifndef _WIN32
#include "tests/support/fake_batch_cmd.h"
#endif

namespace zelvin {
namespace {

using namespace std::chrono_literals;

int failures = 0;

void check(bool ok, const std::string& what, const json& got) {
  std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what.c_str(), got.dump().c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

app::Answer call(const std::string& name, const json& args) {
  auto answer = testkit::start_command(name, args);
  if (answer.wait_for(60s) != std::future_status::ready) return app::Answer{false, json("pas de réponse en 60 s")};
  return answer.get();
}

// get_server_logs polled into `console` until one of its lines satisfies `wanted` (or 30 s
// have passed).
template <typename Wanted>
bool console_until(const std::string& server, std::vector<std::string>& console, Wanted wanted) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const app::Answer answer = call("get_server_logs", {{"name", server}});
    if (!answer.ok || !answer.value.is_array()) return false;
    for (const json& line : answer.value) {
      console.push_back(line.get<std::string>());
      if (wanted(console.back())) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

int run() {
  const testkit::TempRoot root([](core::Environment& env) { env.waits.stop_grace = 5s; });
  testkit::FakePrograms programs;
#ifndef _WIN32
  programs.write_program("cmd", testkit::FAKE_BATCH_CMD);
#endif
  const std::string name = "Fumée & co";
  const std::filesystem::path folder = core::server_dir(name);
  std::filesystem::create_directories(folder);
  const Result<void> written = core::write_meta(
      folder, json{{"name", name}, {"game", "palworld"}, {"status", "offline"}, {"ram", 4}});
  check(written.ok(), "record written", written.ok() ? json("zelvin.json") : json(written.error()));
  // The server: greets, answers each console line, and ends on "stop".
  testkit::write_stand_in(folder / "PalServer.exe",
                          "out Serveur prêt : {args}\nread\nout reçu : {line}\nuntil stop\nout Arrêt demandé");

  app::Answer saved = call("update_palworld_settings", {{"name", name}, {"config", {{"max_players", 8}, {"motd", "Bonsoir"}}}});
  check(saved.ok && saved.value == "ok", "update_palworld_settings", saved.value);
  check(std::filesystem::exists(folder / "start.bat"), "start.bat written", json(core::path_text(folder / "start.bat")));

  app::Answer listed = call("list_servers", json::object());
  check(listed.ok && listed.value.size() == 1 && listed.value[0]["name"] == name, "list_servers", listed.value);

  app::Answer started = call("start_server", {{"name", name}, {"showCmd", false}});
  const std::string start_text = started.value.is_string() ? started.value.get<std::string>() : "";
  check(started.ok && start_text.starts_with("Serveur \"" + name + "\" démarré (PID: "), "start_server", started.value);
  const long long pid = started.ok ? std::atoll(start_text.c_str() + start_text.find("PID: ") + 5) : 0;

  std::vector<std::string> console;
  const bool greeted =
      console_until(name, console, [](const std::string& line) { return line.starts_with("Serveur prêt : -players=8 "); });
  check(greeted, "get_server_logs shows the server's first line", json(console));

  app::Answer sent = call("send_console_command", {{"name", name}, {"command", "say bonjour"}});
  check(sent.ok && sent.value == "ok", "send_console_command", sent.value);
  const bool answered = console_until(name, console, [](const std::string& line) { return line == "reçu : say bonjour"; });
  check(answered, "get_server_logs shows the answer", json(console));

  const auto stopping = std::chrono::steady_clock::now();
  app::Answer stopped = call("stop_server", {{"name", name}});
  check(stopped.ok && stopped.value == "Serveur \"" + name + "\" arrêté.", "stop_server", stopped.value);
  check(std::chrono::steady_clock::now() - stopping < 4s, "the server ended on its stop request", json("< 4 s"));
  const auto gone_by = std::chrono::steady_clock::now() + 20s;
  while (testkit::process_alive(pid) && std::chrono::steady_clock::now() < gone_by) std::this_thread::sleep_for(20ms);
  check(pid > 0 && !testkit::process_alive(pid), "the server's process is gone", json(pid));

  app::Answer relisted = call("list_servers", json::object());
  check(relisted.ok && relisted.value.size() == 1 && relisted.value[0]["status"] == "offline", "offline after the stop",
        relisted.value);
  std::printf("%s\n", failures ? "dispatcher smoke: FAILED" : "dispatcher smoke: passed");
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace zelvin

int main() { return zelvin::run(); }
