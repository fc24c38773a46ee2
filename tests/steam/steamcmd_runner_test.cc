// SteamCMD runs against a stand-in steamcmd.exe: its first fetch, the retries on its
// self-update codes, the watchdog, and one run at a time.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/environment.h"
#include "core/install_progress.h"
#include "core/server_paths.h"
#include "steam/steamcmd.h"
#include "tests/steam/steam_fixture.h"
#include "tests/support/process_probe.h"
#include "tests/support/stand_in.h"
#include "tests/support/under_wine.h"

namespace zelvin::steamtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string LABEL = "Palworld (~3 Go)";

class SteamcmdRunner : public SteamTest {
 protected:
  json progress(const fs::path& folder) { return json::parse(read_file(folder / "install_progress.json")); }
  int runs() { return std::stoi(read_file(steamcmd_dir() / "runs.txt")); }
};

TEST_F(SteamcmdRunner, FetchesSteamcmdOnceAndDecodesItsOutputLossily) {
  downloads_.set(steam::STEAMCMD_ARCHIVE_PATH,
                 steamcmd_stand_in_zip("codes 0\nbad-byte"));
  const fs::path folder = root_.servers() / "Pal";  // created by the run
  ASSERT_TRUE(steam::steamcmd_app_update(folder, LABEL, 2394010).ok());
  EXPECT_EQ(downloads_.hits(steam::STEAMCMD_ARCHIVE_PATH), 1);
  EXPECT_FALSE(fs::exists(steamcmd_dir() / "steamcmd.zip"));
  EXPECT_EQ(read_file(steamcmd_dir() / "args.1"), "+force_install_dir\n" + folder.string() +
                                                       "\n+login\nanonymous\n+app_update\n2394010\nvalidate\n+quit\n");
  // The bad byte ended nothing: the lines after it still count.
  EXPECT_EQ(progress(folder), (json{{"msg", "✓ Téléchargement terminé !"}, {"step", 84}, {"ts", 0}}));

  ASSERT_TRUE(steam::steamcmd_app_update(folder, LABEL, 2394010).ok());
  EXPECT_EQ(downloads_.hits(steam::STEAMCMD_ARCHIVE_PATH), 1);
  EXPECT_EQ(runs(), 2);
}

// From the moment SteamCMD runs, the progress says so, whatever came before it (the
// install's word on the fetch, a wait for another install): a SteamCMD that prints nothing
// for long no longer reads as a download of SteamCMD.
TEST_F(SteamcmdRunner, ARunningSteamcmdIsWhatTheProgressShows) {
  const json starting = {{"msg", "⚙ Initialisation SteamCMD (tentative 1)..."}, {"step", 16}};
  const auto found_by = [&](int run) {
    json record = json::parse(read_file(steamcmd_dir() / ("progress." + std::to_string(run))));
    EXPECT_GT(record["ts"].get<std::uint64_t>(), 0u);
    record.erase("ts");
    return record;
  };
  // Fetched first, then run.
  downloads_.set(steam::STEAMCMD_ARCHIVE_PATH, steamcmd_stand_in_zip("codes 0"));
  const fs::path folder = server_folder("Pal");
  core::write_install_progress(folder, 15, "Téléchargement de SteamCMD...");
  ASSERT_TRUE(steam::steamcmd_app_update(folder, LABEL, 2394010).ok());
  EXPECT_EQ(found_by(1), starting);
  // Already there.
  core::write_install_progress(folder, 15, "Téléchargement de SteamCMD...");
  ASSERT_TRUE(steam::steamcmd_app_update(folder, LABEL, 2394010).ok());
  EXPECT_EQ(found_by(2), starting);
}

TEST_F(SteamcmdRunner, AFailedFetchSaysWhy) {
  const Result<void> got = steam::steamcmd_app_update(server_folder("Pal"), LABEL, 2394010);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().starts_with("Erreur téléchargement SteamCMD: HTTP 404")) << got.error();
  downloads_.set(steam::STEAMCMD_ARCHIVE_PATH, "not a zip");
  EXPECT_EQ(steam::steamcmd_app_update(server_folder("Pal"), LABEL, 2394010).error(),
            "steamcmd.exe introuvable après installation.");
}

TEST_F(SteamcmdRunner, RetriesTheSelfUpdateCodesOnly) {
  struct Case {
    std::string codes;
    int runs;
    std::string error;        // empty: success
    std::string retry_notice;  // what the second run found in the progress file
  };
  const Case cases[] = {
      {"8 0", 2, "", "⟳ Tentative 2/3 (SteamCMD code 8, normal au 1er lancement)..."},
      {"7 0", 2, "", "⟳ Tentative 2/3 (SteamCMD code 7, normal au 1er lancement)..."},
      {"8 8 8", 3, "SteamCMD a échoué après 3 tentative(s) (code 8). Vérifie ta connexion internet.", ""},
      {"5", 1, "SteamCMD a échoué après 1 tentative(s) (code 5). Vérifie ta connexion internet.", ""},
      {"8 2", 2, "SteamCMD a échoué après 2 tentative(s) (code 2). Vérifie ta connexion internet.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    fs::remove(steamcmd_dir() / "runs.txt");
    install_steamcmd("codes " + c.codes);
    const fs::path folder = server_folder("Pal");
    const Result<void> got = steam::steamcmd_app_update(folder, LABEL, 2394010);
    EXPECT_EQ(got.ok() ? "" : got.error(), c.error);
    EXPECT_EQ(runs(), c.runs);
    if (!c.retry_notice.empty()) {
      const json notice = json::parse(read_file(steamcmd_dir() / "progress.2"));
      EXPECT_EQ(notice["step"], 15);
      EXPECT_EQ(notice["msg"], c.retry_notice);
      EXPECT_GT(notice["ts"].get<std::uint64_t>(), 0u);
    }
  }
}

TEST_F(SteamcmdRunner, ASilentRunIsEndedWithWhatItStarted) {
  // The stand-in prints lines until its own process is started; its silence then comes
  // after its pid is written. Before its first line only its own start is silent: ten
  // times what that takes on a loaded machine (a second or two under wine).
  const auto silence = testkit::under_wine() ? 30s : 10s;
  TempRoot quick([&](core::Environment& env) {
    env = core::environment();
    env.waits.steamcmd_silence_limit = silence;
  });
  const fs::path marker = root_.root() / "still_running";
  install_steamcmd("silent " + core::path_text(marker));
  const auto before = std::chrono::steady_clock::now();
  const Result<void> got = steam::steamcmd_app_update(server_folder("Ark"), LABEL, 376030);
  // Ended for its silence, long before it would end by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - before, silence + 2min);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "SteamCMD n'a plus rien affiché depuis 0 minute(s) : installation arrêtée. Vérifie ta "
                         "connexion internet puis réessaie.");
  // What it started was ended with it: that process is gone (long before its own end), and
  // the marker it would have written after 3 minutes is not there.
  fs::path pid_file = marker;
  pid_file += ".pid";
  const std::string pid = read_file(pid_file);
  ASSERT_TRUE(pid.ends_with('\n')) << pid;
  EXPECT_TRUE(eventually([&] { return !testkit::process_alive(std::stoll(pid)); }, 2min)) << pid;
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SteamcmdRunner, ASecondInstallWaitsForTheFirst) {
  const fs::path go = root_.root() / "go";
  install_steamcmd("codes 0\nwait " + core::path_text(go));
  const fs::path first = server_folder("Un");
  const fs::path second = server_folder("Deux");
  auto one = std::async(std::launch::async, [&] { return steam::steamcmd_app_update(first, LABEL, 1); });
  ASSERT_TRUE(eventually([&] { return read_file(steamcmd_dir() / "runs.log") == "start 1\n"; }));
  auto two = std::async(std::launch::async, [&] { return steam::steamcmd_app_update(second, LABEL, 2); });
  ASSERT_TRUE(eventually([&] {
    return read_file(second / "install_progress.json").find("En attente d'une autre installation SteamCMD...") !=
           std::string::npos;
  }));
  EXPECT_FALSE(fs::exists(steamcmd_dir() / "args.2"));
  write_file(go, "");
  EXPECT_TRUE(one.get().ok());
  EXPECT_TRUE(two.get().ok());
  EXPECT_EQ(runs(), 2);
  // The second run started only once the first had ended.
  EXPECT_EQ(read_file(steamcmd_dir() / "runs.log"), "start 1\nend 1\nstart 2\nend 2\n");
  EXPECT_NE(read_file(steamcmd_dir() / "args.2").find(second.string()), std::string::npos);
}

// A process that SteamCMD starts and leaves running ends with the run, whatever its end.
TEST_F(SteamcmdRunner, WhatARunStartedEndsWithIt) {
  const fs::path pid_file = steamcmd_dir() / "child.pid";
  for (const std::string code : {"0", "5"}) {
    SCOPED_TRACE("exit " + code);
    fs::remove(pid_file);
    testkit::write_stand_in(steamcmd_dir() / "steamcmd.exe", "spawn " + core::path_text(pid_file) + "\nexit " + code);
    const Result<void> got = steam::steamcmd_app_update(server_folder("Pal"), LABEL, 2394010);
    EXPECT_EQ(got.ok(), code == "0") << (got.ok() ? "" : got.error());
    const std::int64_t child = std::stoll(read_file(pid_file));
    const bool ended = eventually([&] { return !testkit::process_alive(child); });
    EXPECT_TRUE(ended) << "pid " << child;
    // Only a child still running is ended here: once it has ended, its id may already be
    // another test's process (Windows and wine hand ids out again at once).
    if (!ended) testkit::kill_process(child);
  }
}

}  // namespace
}  // namespace zelvin::steamtest
