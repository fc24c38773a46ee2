// ARK started in the background: its start.bat rebuilt from the record, the server run by
// the script, and its console fed with the new lines of its log file only.
#include <gtest/gtest.h>

#include <fstream>

#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/process/ark_fixture.h"

namespace zelvin::testkit {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> NOTICES = {
    "[Zelvin] ARK démarré en arrière-plan \u2014 logs lus depuis ShooterGame/Saved/Logs/ShooterGame.log",
    "[Zelvin] Attente de la création du fichier log ARK...",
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

}  // namespace
}  // namespace zelvin::testkit
