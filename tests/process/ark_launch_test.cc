// ARK started in the background: its start.bat rebuilt from the record, the server run by
// the script, and its console fed with the new lines of its log file only.
#include <gtest/gtest.h>

#include <fstream>

#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"
#include "tests/support/fake_batch_cmd.h"
#include "tests/support/stand_in.h"

namespace zelvin::testkit {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> NOTICES = {
    "[Zelvin] ARK démarré en arrière-plan \u2014 logs lus depuis ShooterGame/Saved/Logs/ShooterGame.log",
    "[Zelvin] Attente de la création du fichier log ARK...",
};

class ArkLaunch : public ProcessTest {
 protected:
  ArkLaunch() {
#ifndef _WIN32
    programs_.write_program("cmd", FAKE_BATCH_CMD);
#endif
  }

  // An ARK server whose stand-in executable keeps its arguments, runs `on_start` (a
  // stand-in script, in the server folder, with the log's relative path for LOG) and ends
  // on "stop".
  fs::path make_ark(const std::string& name, std::string on_start) {
    const fs::path folder = make_server(name, json{{"name", name}, {"game", "ark"}, {"map", "Ragnarok"}}, std::nullopt);
    const fs::path exe = folder / "ShooterGame" / "Binaries" / "Win64" / "ShooterGameServer.exe";
    fs::create_directories(exe.parent_path());
    fs::create_directories(log_of(folder).parent_path());
    for (std::size_t at; (at = on_start.find("LOG")) != std::string::npos;) {
      on_start.replace(at, 3, "ShooterGame/Saved/Logs/ShooterGame.log");
    }
    write_stand_in(exe, "args ark_args\n" + on_start + "\nuntil stop");
    return folder;
  }
  fs::path log_of(const fs::path& folder) { return folder / "ShooterGame" / "Saved" / "Logs" / "ShooterGame.log"; }
};

TEST_F(ArkLaunch, ShowsOnlyTheLinesOfThisRun) {
  const fs::path folder = make_ark("Arche", "append LOG new one\nappend LOG new two");
  fs::create_directories(log_of(folder).parent_path());
  std::ofstream(log_of(folder), std::ios::binary) << "old one\nold two\n";
  std::ofstream(folder / "start.bat", std::ios::binary) << "edited by hand";

  Result<json> started = start("Arche");
  ASSERT_TRUE(started) << started.error();
  std::vector<std::string> want = NOTICES;
  want.insert(want.end(), {"new one", "new two"});
  EXPECT_EQ(logs_until("Arche", 4), want);
  EXPECT_EQ(status_of("Arche"), "online");

  const std::string bat = read_text(folder / "start.bat");
  EXPECT_TRUE(bat.starts_with("@echo off\r\nstart \"ARK\" /B /WAIT ")) << bat;
  EXPECT_EQ(read_text(folder / "ark_args"),
            "Ragnarok?listen?SessionName=Arche?ServerAdminPassword=TrivonKalex590?RCONEnabled=True?RCONPort=32330?"
            "RCONServerGameLogBuffer=600?RCONPassword=MervaxQuil847?MaxPlayers=20\n-server\n-log\n-NoBattlEye\n-nosteam\n");

  ASSERT_TRUE(process::stop_server("Arche"));
  EXPECT_TRUE(eventually([&] { return !process::is_running("Arche"); }));
  EXPECT_EQ(status_of("Arche"), "offline");
}

TEST_F(ArkLaunch, FollowsALogThatTheServerReplaces) {
  const fs::path folder = make_ark("Arche", "move LOG LOG.bak\nwrite LOG.new fresh\nmove LOG.new LOG");
  fs::create_directories(log_of(folder).parent_path());
  // A longer previous log: the new one is shorter than where the previous run ended.
  std::ofstream(log_of(folder), std::ios::binary) << "an old line of a previous run\n";
  ASSERT_TRUE(start("Arche"));
  std::vector<std::string> want = NOTICES;
  want.push_back("fresh");
  EXPECT_EQ(logs_until("Arche", 3), want);

  // A replacement as long as the old file is noticed too.
  std::ofstream(log_of(folder).string() + ".next", std::ios::binary) << "second file line1\n";
  // Moved aside first, as the server does: Windows doesn't let a file that is open be replaced
  // by a rename.
  fs::rename(log_of(folder), log_of(folder).string() + ".previous");
  fs::rename(log_of(folder).string() + ".next", log_of(folder));
  EXPECT_EQ(logs_until("Arche", 1), (std::vector<std::string>{"second file line1"}));
}

TEST_F(ArkLaunch, AVisibleConsoleRunsTheConsoleScriptWithoutTail) {
  if (under_wine()) GTEST_SKIP() << WINE_NO_CONSOLE_WINDOW;
  const fs::path folder = make_ark("Arche", "append LOG seen only in the log");
  ASSERT_TRUE(start("Arche", true));
  EXPECT_TRUE(eventually([&] { return fs::exists(folder / "ark_args"); }));
  EXPECT_TRUE(read_text(folder / "start.bat").find("title Arche - Zelvin (ARK)\r\n") != std::string::npos);
#ifndef _WIN32
  EXPECT_EQ(read_text(folder / ".cmd_args"), "/K\nstart.bat\n");
#endif
  std::this_thread::sleep_for(100ms);
  Result<json> console = process::get_server_logs("Arche");
  ASSERT_TRUE(console);
  EXPECT_EQ(*console, json::array());
}

}  // namespace
}  // namespace zelvin::testkit
