#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "core/name_claims.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "platform/utf8_path.h"
#include "tests/process/process_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in.h"

namespace zelvin::testkit {
namespace {

class ServerStart : public ProcessTest {};

std::vector<std::string> numbered(std::uint64_t first, std::uint64_t end) {
  std::vector<std::string> lines;
  for (std::uint64_t i = first; i < end; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

TEST_F(ServerStart, RunsStartBatWithItsOutputCaptured) {
  // Each "read" holds the server until a console command comes, so the test decides when it goes
  // on and when it ends.
  const auto folder = make_script_server("Mon serveur & co", "out dir={dir}\nerr oops\nread\nout got:{line}\nread");
  Result<json> answer = start("Mon serveur & co");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::optional<process::RunningServer> entry = process::find_running_server("Mon serveur & co");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*answer, "Serveur \"Mon serveur & co\" démarré (PID: " + std::to_string(entry->pid) + ").");
  EXPECT_TRUE(entry->input);
  EXPECT_EQ(status_of("Mon serveur & co"), "online");

  std::vector<std::string> lines = logs_until("Mon serveur & co", 2);
  // One line comes from stdout and the other from stderr, so they may arrive in either order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"dir=Mon serveur & co", "oops"}));
#ifndef _WIN32
  EXPECT_EQ(read_text(folder / ".cmd_args"), "/C\ncall\n.\\start.bat\n");
#endif
  EXPECT_EQ(*process::get_server_logs("Mon serveur & co"), json::array());

  EXPECT_EQ(*process::send_console_command("Mon serveur & co", "say hi"), "ok");
  EXPECT_EQ(logs_until("Mon serveur & co", 1), std::vector<std::string>{"got:say hi"});
  // An empty command still counts as a line: it satisfies the script's last "read", and the server
  // ends by itself.
  EXPECT_EQ(*process::send_console_command("Mon serveur & co", ""), "ok");

  // The watcher sees the end and marks the server offline.
  EXPECT_TRUE(eventually([&] { return !process::is_running("Mon serveur & co"); }));
  EXPECT_TRUE(eventually([&] { return status_of("Mon serveur & co") == "offline"; }));
  EXPECT_EQ(process::send_console_command("Mon serveur & co", "x").error(), "Serveur \"Mon serveur & co\" non démarré.");
}

// cmd looks for a bare script name in the current folder only while
// NoDefaultCurrentDirectoryInExePath is unset; with it set, another start.bat on PATH ran.
TEST_F(ServerStart, RunsItsOwnStartBatWhateverIsOnPath) {
#ifdef _WIN32
  programs_.write_batch("start", "@echo decoy>decoy.txt");
#else
  programs_.write_program("start.bat", "echo decoy > decoy.txt");
#endif
  // The cast gives both elements the type const char*, which the braced list needs. A null stands
  // for the variable being unset.
  for (const char* no_current_folder : {"1", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(no_current_folder ? "NoDefaultCurrentDirectoryInExePath set" : "unset");
    ScopedEnv variable("NoDefaultCurrentDirectoryInExePath",
                       no_current_folder ? std::optional<std::string>(no_current_folder) : std::nullopt);
    const auto folder = make_script_server("srv", "write own.txt");
    ASSERT_TRUE(start("srv").ok());
    EXPECT_TRUE(eventually([&] { return !process::is_running("srv"); }));
    EXPECT_TRUE(std::filesystem::exists(folder / "own.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "decoy.txt"));
    // Both rounds use the same folder, so an own.txt left by the first would let the second pass
    // without its start.bat having run.
    std::filesystem::remove(folder / "own.txt");
    std::filesystem::remove(folder / "decoy.txt");
  }
}

// No part of a server's name or of the folders above it reaches cmd: each of these starts
// and stops through its start.bat, in a root whose own path holds such characters too.
TEST_F(ServerStart, NamesThatCmdWouldReadStartAndStop) {
  core::Environment env = core::environment();
  env.root = root_.root() / platform::utf8_path("Zoé! 100% ^(R&D)");
  // Replaces the fixture's 300 ms grace. A stop that had to sit out these 60 s would break the 30
  // s bound below, so passing it shows that the server ended on the request itself.
  env.waits.stop_grace = LONG_GRACE;
  core::set_environment(env);
  for (const std::string name : {"100% fun", "Salut!", "a^b", "R&D", "(x)", "été", "%PATH% !x!"}) {
    SCOPED_TRACE(name);
    const auto folder = make_script_server(name, "out dir={dir}\nuntil stop\nwrite stopped.txt stop");
    Result<json> answer = start(name);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(logs_until(name, 1), std::vector<std::string>{"dir=" + name});
    EXPECT_EQ(status_of(name), "online");
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(*process::stop_server(name), "Serveur \"" + name + "\" arrêté.");
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, WELL_WITHIN_GRACE) << "the server ended on its stop request";
    // The script writes this file only after its "until stop" is met, and read_text gives an empty
    // text for a missing file, so a server that was merely killed fails here.
    EXPECT_EQ(read_text(folder / "stopped.txt"), "stop\n");
    EXPECT_TRUE(eventually([&] { return status_of(name) == "offline"; }));
  }
}

TEST_F(ServerStart, RefusesWhatItCannotStart) {
  make_script_server("running", "read");
  ASSERT_TRUE(start("running").ok());
  std::filesystem::create_directories(root_.servers() / "no-record");
  std::ofstream(root_.servers() / "no-record" / "start.bat") << "echo hi\n";
  make_server("bad-json", json::object(), "echo hi\n");
  // Overwrites the valid record that make_server has just written.
  std::ofstream(root_.servers() / "bad-json" / "zelvin.json") << "{ not json";
  make_server("no-script", json{{"game", "palworld"}}, std::nullopt);
  make_server("mc", json::object(), "echo hi\n");
  // A setting that would add an option to ARK's launch query.
  make_server("ark", json{{"game", "ark"}, {"admin_password", "x?MaxPlayers=200"}}, "echo hi\n");
  make_server("drive", json{{"game", "nextcloud"}}, "echo hi\n");

  struct Case {
    std::string name;
    std::string error;  // the whole text, its beginning when it ends with "...", or any when empty
  };
  const std::vector<Case> cases = {
      {"running", "Le serveur \"running\" est déjà démarré."},
      {"missing", "Serveur \"missing\" introuvable."},
      {"no-record", "Serveur \"no-record\" introuvable."},
      {"bad-json", "Erreur lecture config: ..."},
      {"no-script", "start.bat manquant pour \"no-script\"."},
      {"mc", ""},  // no game: the Minecraft launch, which never runs start.bat
      {"ark", "Le champ « mot de passe admin » ne peut pas contenir de « ? » ni de guillemets (\")."},
      {"drive", "docker.exe introuvable — installation Docker incomplète."},
      {"..", "Serveur \"..\" introuvable."},
      {"a/b", "Serveur \"a/b\" introuvable."},
      {"", "Serveur \"\" introuvable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<json> answer = process::start_server(c.name, false);
    ASSERT_FALSE(answer.ok());
    if (c.error.empty()) {
      EXPECT_FALSE(std::filesystem::exists(root_.servers() / c.name / ".cmd_args"));
    } else if (c.error.ends_with("...")) {
      // Cuts the three dots, so "Erreur lecture config: ..." is compared as the prefix "Erreur
      // lecture config: " and the parser's own wording stays free.
      EXPECT_TRUE(answer.error().starts_with(c.error.substr(0, c.error.size() - 3))) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error);
    }
    // "running" is refused because it is already held, so it alone must still be running
    // afterwards.
    if (c.name != "running") {
      EXPECT_FALSE(process::is_running(c.name));
    }
  }
  // A refused start must not write a record for a folder that had none, nor touch the start.bat of
  // the server whose setting was refused.
  EXPECT_FALSE(std::filesystem::exists(root_.servers() / "no-record" / "zelvin.json"));
  EXPECT_EQ(read_text(root_.servers() / "ark" / "start.bat"), "echo hi\n");
}

TEST_F(ServerStart, AProgramThatCannotStartLeavesNothing) {
  make_script_server("srv", "out hi");
  std::filesystem::remove(programs_.bin() / "cmd");
  set_env_var("PATH", programs_.bin().string());  // the stand-in folder alone, without cmd
  Result<json> answer = process::start_server("srv", false);
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().starts_with("Erreur lancement serveur: ")) << answer.error();
  // The failure comes at the launch itself, so the name must be free again and the status must not
  // have become "online".
  EXPECT_FALSE(process::is_running("srv"));
  EXPECT_EQ(status_of("srv"), "offline");
}

TEST_F(ServerStart, NothingStartsInAFolderThatIsBeingDeletedOrMoved) {
  const auto folder = make_script_server("Held", "write started.txt\nsleep 60000");
  for (const core::NameWork work : {core::NameWork::deletion, core::NameWork::rename}) {
    // The claim lasts for one round of the loop, so each kind of work is tried alone.
    const core::NameClaim hold({"Held"}, work);
    Result<json> answer = start("Held");
    ASSERT_FALSE(answer.ok()) << *answer;
    EXPECT_EQ(answer.error(), core::claimed_name_text("Held", work));
    EXPECT_FALSE(process::is_running("Held"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "started.txt"));
  EXPECT_EQ(status_of("Held"), "offline");
  {
    const core::NameClaim installing({"Held"}, core::NameWork::creation);  // not the folder's end
    ASSERT_TRUE(start("Held").ok());
  }
  EXPECT_EQ(*process::stop_server("Held"), "Serveur \"Held\" arrêté.");

  // A deletion that begins while a start looks for its Java finds nothing to stop: the
  // start, once its server runs, ends it again and answers the deletion's text.
  const std::filesystem::path marks = root_.outside();
  std::filesystem::create_directories(marks);
  const std::filesystem::path java = write_stand_in(
      marks / "jdk" / "bin" / program_file_name("java"),
      "on -version\nerr openjdk version \"21.0.2\" 2024-01-16\nexit 0\non\nsleep 60000");
  // The lookup creates "looking", then blocks until "go" exists. This holds the start at a known
  // point while the test makes its claim.
  programs_.add("where", "write " + core::path_text(marks / "looking") + " x\nwait " + core::path_text(marks / "go") +
                             "\nout " + core::path_text(java));
  // The status "before" is one that the end of a server doesn't write, so "offline" at the end of
  // the test can only have been written during this start.
  const auto late = make_server("Late", json{{"name", "Late"}, {"game", "minecraft"}, {"status", "before"}}, std::nullopt);
  std::ofstream(late / "server.jar") << "jar";
  std::future<Result<json>> starting;
  // Declared after the future, so it is destroyed first. The destructor of a std::async future
  // blocks until its task is done, and the task may still be waiting for "go".
  struct Go {  // lets the start go on before it is awaited, also when a check ends the test early
    std::filesystem::path file;
    ~Go() { std::ofstream(file) << ""; }
  } const go{marks / "go"};
  starting = std::async(std::launch::async, [] { return process::start_server("Late", false); });
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marks / "looking"); }));
  {
    // Claimed before "go" is written: the start is already past its beginning, and must notice the
    // deletion later on.
    const core::NameClaim deletion({"Late"}, core::NameWork::deletion);
    std::ofstream(marks / "go") << "";
    Result<json> answer = starting.get();
    ASSERT_FALSE(answer.ok()) << *answer;
    EXPECT_EQ(answer.error(), "Le serveur \"Late\" est en cours de suppression.");
    EXPECT_FALSE(process::is_running("Late"));
  }
  // Its watcher saw the process end and wrote "offline", its last touch of the folder.
  EXPECT_TRUE(eventually([&] { return status_of("Late") == "offline"; }));
}

TEST_F(ServerStart, DeliversEveryLinePastTheCapFromTheCursor) {
  make_script_server("srv", "lines 0 3000 line {i}\nread\nlines 3000 12000 line {i}\nread\nout line 12000\nread");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 3000), numbered(0, 3000));

  ASSERT_EQ(*process::send_console_command("srv", "go"), "ok");
  const auto console = process::find_running_server("srv")->console;
  // Looks at the buffer directly, because get_server_logs would move the cursor, which has to stay
  // at 3000 while the next 9000 lines come in.
  ASSERT_TRUE(eventually([&] { return console->lock().end() == 12000; }));
  EXPECT_EQ(*process::get_server_logs("srv"), json(numbered(7000, 12000)));

  ASSERT_EQ(*process::send_console_command("srv", "go"), "ok");
  EXPECT_EQ(logs_until("srv", 1), numbered(12000, 12001)) << "at the cap, one new line is exactly that line";
}

TEST_F(ServerStart, ARestartStartsTheConsoleAfresh) {
  make_script_server("srv", "out first-run\nread");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 1), std::vector<std::string>{"first-run"});
  EXPECT_EQ(*process::stop_server("srv"), "Serveur \"srv\" arrêté.");

  // Rewrites the script in the same folder, so the lines show which run they came from.
  make_script_server("srv", "out second-run\nout more\nread");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 2), (std::vector<std::string>{"second-run", "more"}));
}

// What a server printed last before it ended by itself, usually why it ended, reaches the
// page after its end, once; a start that comes before the page asked begins afresh.
TEST_F(ServerStart, AServerThatEndedHandsItsLastLinesOnce) {
  const std::string crashing = "out Chargement du monde\nout FATAL ERROR: le port 8211 est deja utilise\nexit 3";
  // Both are needed: the name being free and the record saying "offline" are separate effects of
  // the end, and either may be seen first.
  const auto ended = [&] { return !process::is_running("srv") && status_of("srv") == "offline"; };
  make_script_server("srv", crashing);
  ASSERT_TRUE(start("srv").ok());
  ASSERT_TRUE(eventually(ended));
  // Read once without polling: by the time the server counts as ended, its last lines must already
  // be in the console.
  EXPECT_EQ(*process::get_server_logs("srv"),
            json({"Chargement du monde", "FATAL ERROR: le port 8211 est deja utilise"}));
  EXPECT_EQ(*process::get_server_logs("srv"), json::array());

  ASSERT_TRUE(start("srv").ok());
  ASSERT_TRUE(eventually(ended));
  // Nobody has read the second crash's lines. They must not turn up in the new run's console.
  make_script_server("srv", "out second run\nread");
  ASSERT_TRUE(start("srv").ok());
  EXPECT_EQ(logs_until("srv", 1), std::vector<std::string>{"second run"});
  EXPECT_EQ(*process::get_server_logs("srv"), json::array());
}

}  // namespace
}  // namespace zelvin::testkit
