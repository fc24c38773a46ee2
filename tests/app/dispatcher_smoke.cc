// Whole runs of servers through the real command table, as the page drives them, in a
// temporary root:
// - a Minecraft server created by create_server against loopback stand-ins of the version
//   service and a stand-in java, then started, its console read and fed, and stopped;
// - a Palworld server (whose install needs SteamCMD from the internet) with its record
//   written by the system's own writer and its settings saved, which writes its start.bat;
//   then listed, started through that start.bat (on Windows by the system's own cmd), its
//   console read and fed, and stopped.
// The server programs are stand-ins. Ends with 0 when every step answered as expected.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/file_digest.h"
#include "tests/app/call_command.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_probe.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"
#include "tests/support/tls_test_server.h"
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

// The waits for an answer and for a console line: far beyond what a step takes under wine on
// a loaded machine (a program start alone takes seconds there).
constexpr auto STEP_LIMIT = 120s;

app::Answer call(const std::string& name, const json& args) {
  auto answer = testkit::start_command(name, args);
  if (answer.wait_for(STEP_LIMIT) != std::future_status::ready) return app::Answer{false, json("pas de réponse")};
  return answer.get();
}

// get_server_logs polled into `console` until one of its lines satisfies `wanted` (or
// STEP_LIMIT has passed).
template <typename Wanted>
bool console_until(const std::string& server, std::vector<std::string>& console, Wanted wanted) {
  const auto deadline = std::chrono::steady_clock::now() + STEP_LIMIT;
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

// A server that greets, answers one console line, and ends on "stop".
constexpr const char* SERVER_SCRIPT = "out Serveur prêt : {args}\nread\nout reçu : {line}\nuntil stop\nout Arrêt demandé";

// A grace that a server ending on its stop request never comes near, and the bound its stop
// stays under.
constexpr auto GRACE = 60s;
constexpr auto WELL_WITHIN_GRACE = 30s;

// The console after a start: the greeting (whose arguments start with `greeting_args`),
// then the answer to one console command; then the stop, which the server obeys.
void console_and_stop(const std::string& name, long long pid, const std::string& greeting_args) {
  std::vector<std::string> console;
  const bool greeted = console_until(name, console, [&](const std::string& line) {
    return line.starts_with("Serveur prêt : " + greeting_args);
  });
  check(greeted, "get_server_logs shows the server's first line", json(console));

  app::Answer sent = call("send_console_command", {{"name", name}, {"command", "say bonjour"}});
  check(sent.ok && sent.value == "ok", "send_console_command", sent.value);
  const bool answered = console_until(name, console, [](const std::string& line) { return line == "reçu : say bonjour"; });
  check(answered, "get_server_logs shows the answer", json(console));

  const auto stopping = std::chrono::steady_clock::now();
  app::Answer stopped = call("stop_server", {{"name", name}});
  check(stopped.ok && stopped.value == "Serveur \"" + name + "\" arrêté.", "stop_server", stopped.value);
  check(std::chrono::steady_clock::now() - stopping < WELL_WITHIN_GRACE, "the server ended on its stop request",
        json("< 30 s"));
  const auto gone_by = std::chrono::steady_clock::now() + STEP_LIMIT;
  while (testkit::process_alive(pid) && std::chrono::steady_clock::now() < gone_by) std::this_thread::sleep_for(20ms);
  check(pid > 0 && !testkit::process_alive(pid), "the server's process is gone", json(pid));
}

long long started_pid(const std::string& name, const app::Answer& started) {
  const std::string text = started.value.is_string() ? started.value.get<std::string>() : "";
  const bool ok = started.ok && text.starts_with("Serveur \"" + name + "\" démarré (PID: ");
  check(ok, "start_server", started.value);
  return ok ? std::atoll(text.c_str() + text.find("PID: ") + 5) : 0;
}

void minecraft_run() {
  const std::string name = "Craft";
  check(call("create_server", {{"config", {{"game", "minecraft"}, {"name", name}, {"version", "1.21.4"}, {"server_type", "Vanilla"}}}}).value ==
            "success:" + core::path_text(core::server_dir(name)),
        "create_server (Minecraft)", json(name));
  app::Answer listed = call("list_servers", json::object());
  check(listed.ok && listed.value.size() == 1 && listed.value[0]["status"] == "offline", "list_servers", listed.value);
  const long long pid = started_pid(name, call("start_server", {{"name", name}}));
  console_and_stop(name, pid, "-Xmx4G -Xms2G ");
}

int run() {
  // The version service and the jar it names, on loopback.
  testkit::TlsTestServer services;
  const std::string jar = "stand-in server.jar";
  const testkit::TempDir machine;
  {
    const std::filesystem::path jar_file = machine.path() / "server.jar";
    std::ofstream(jar_file, std::ios::binary) << jar;
    const std::string sha1 = minecraft::file_digest(jar_file, minecraft::Digest::Sha1).value();
    // The address is known once the server listens.
    testkit::TlsTestServer* at = &services;
    services.server().Get("/mc/game/version_manifest_v2.json", [at](const httplib::Request&, httplib::Response& res) {
      const json manifest = {{"versions", {{{"id", "1.21.4"}, {"url", at->base_url() + "/v1/1.21.4.json"}}}}};
      res.set_content(manifest.dump(), "application/json");
    });
    services.server().Get("/v1/1.21.4.json", [at, sha1](const httplib::Request&, httplib::Response& res) {
      const json record = {{"downloads", {{"server", {{"url", at->base_url() + "/server.jar"}, {"sha1", sha1}}}}}};
      res.set_content(record.dump(), "application/json");
    });
    services.server().Get("/server.jar", [jar](const httplib::Request&, httplib::Response& res) {
      res.set_content(jar, "application/java-archive");
    });
    services.start();
  }
  const testkit::TempRoot root([&](core::Environment& env) {
    env.use_services_base(services.base_url());
    env.ca_bundle = services.ca_bundle();
    env.waits.stop_grace = env.waits.minecraft_stop_grace = GRACE;
  });
  testkit::FakePrograms programs;
#ifndef _WIN32
  programs.write_program("cmd", testkit::FAKE_BATCH_CMD);
#endif
  // The Java found on this machine: a stand-in of Java 21 in JAVA_HOME, which runs as the server.
  programs.add("where", "exit 1");
  testkit::write_stand_in(machine.path() / "jdk" / "bin" / "java.exe",
                          std::string("on -version\nerr openjdk version \"21.0.2\" 2024-01-16\nexit 0\non\n") + SERVER_SCRIPT);
  const testkit::ScopedEnv java_home("JAVA_HOME", core::path_text(machine.path() / "jdk"));
  minecraft_run();

  const std::string name = "Fumée & co";
  const std::filesystem::path folder = core::server_dir(name);
  std::filesystem::create_directories(folder);
  const Result<void> written = core::write_meta(
      folder, json{{"name", name}, {"game", "palworld"}, {"status", "offline"}, {"ram", 4}});
  check(written.ok(), "record written", written.ok() ? json("zelvin.json") : json(written.error()));
  // The server: greets, answers each console line, and ends on "stop".
  testkit::write_stand_in(folder / "PalServer.exe", SERVER_SCRIPT);

  app::Answer saved = call("update_palworld_settings", {{"name", name}, {"config", {{"max_players", 8}, {"motd", "Bonsoir"}}}});
  check(saved.ok && saved.value == "ok", "update_palworld_settings", saved.value);
  check(std::filesystem::exists(folder / "start.bat"), "start.bat written", json(core::path_text(folder / "start.bat")));

  app::Answer listed = call("list_servers", json::object());
  check(listed.ok && listed.value.size() == 2, "list_servers", listed.value);

  const long long pid = started_pid(name, call("start_server", {{"name", name}, {"showCmd", false}}));
  console_and_stop(name, pid, "-players=8 ");

  app::Answer relisted = call("list_servers", json::object());
  const bool all_offline = relisted.ok && relisted.value.size() == 2 && relisted.value[0]["status"] == "offline" &&
                           relisted.value[1]["status"] == "offline";
  check(all_offline, "offline after the stops", relisted.value);
  std::printf("%s\n", failures ? "dispatcher smoke: FAILED" : "dispatcher smoke: passed");
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace zelvin

int main() { return zelvin::run(); }
