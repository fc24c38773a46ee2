// The drive's start, stop and logs against stand-ins of docker.exe and Docker Desktop.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <thread>
#include <string>
#include <variant>
#include <vector>

#include "core/name_claims.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/app_log.h"
#include "process/console_buffer.h"
#include "process/server_control.h"
#include "tests/process/process_fixture.h"
#include "tests/support/docker_limits.h"
#include "tests/support/docker_stand_in.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_root.h"

namespace zelvin::testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* PROJECT = "zelvin_nextcloud_famille";


class DriveControl : public ::testing::Test {
 protected:
  DriveControl() {
    docker_.install(programs_);
    docker_.engine_up_at(1);
    folder_ = core::server_dir("Famille");
    fs::create_directories(folder_);
    set_status("offline");
    std::ofstream(folder_ / "docker-compose.yml") << "services: {}\n";
  }

  void set_status(const std::string& status) {
    EXPECT_TRUE(core::write_meta(folder_, {{"name", "Famille"},
                                           {"game", "nextcloud"},
                                           {"status", status},
                                           {"compose_project", PROJECT}})
                    .ok());
  }
  std::string status() {
    core::MetaRead read = core::read_meta(folder_);
    return std::get<json>(read)["status"];
  }
  std::vector<std::string> logs() {
    Result<json> lines = process::get_server_logs("Famille");
    EXPECT_TRUE(lines.ok()) << lines.error();
    return lines.ok() ? lines->get<std::vector<std::string>>() : std::vector<std::string>{};
  }
  // One poll that docker answered whole. A poll that docker didn't answer hands nothing
  // over and keeps the window, as it must, and the log's next growth then slides past what
  // was seen: that is said as such, not as lines lost.
  std::vector<std::string> answered_logs() {
    const int answers = docker_.logs_answers();
    std::vector<std::string> lines = logs();
    EXPECT_EQ(docker_.logs_answers(), answers + 1) << "docker compose logs didn't answer this poll";
    return lines;
  }

  DockerStandIn docker_;
  TempRoot root_{[this](core::Environment& env) { docker_.adjust(env); }};
  FakePrograms programs_;
  fs::path folder_;
};

TEST_F(DriveControl, StartsAndStopsItsContainers) {
  EXPECT_EQ(*process::start_server("Famille", false), "Serveur \"Famille\" (Nextcloud) démarré via Docker.");
  EXPECT_EQ(status(), "online");
  EXPECT_EQ(docker_.running(PROJECT), "db app");
  // Never in the registry: a second start runs compose again, its exit code decides.
  docker_.exit_code("up", 2);
  EXPECT_EQ(process::start_server("Famille", false).error(), "docker compose up a échoué (code 2).");
  EXPECT_FALSE(process::send_console_command("Famille", "x").ok());

  EXPECT_EQ(*process::stop_server("Famille"), "Serveur \"Famille\" (Nextcloud) arrêté.");
  EXPECT_EQ(status(), "offline");
  EXPECT_EQ(docker_.running(PROJECT), "");

  const std::vector<std::string> calls = docker_.calls();
  const std::string in_folder = core::path_text(folder_) + "|compose|-p|" + PROJECT + "|";
  EXPECT_EQ(calls, (std::vector<std::string>{calls[0], in_folder + "up|-d", calls[2], in_folder + "up|-d",
                                             in_folder + "stop"}));
  EXPECT_TRUE(calls[0].ends_with("|info"));
}

TEST_F(DriveControl, FailuresAreAnsweredAndLeaveTheStatus) {
  set_status("online");
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* command;  // "start" or "stop"
    std::string error;    // whole, or its start when it ends with "..."
  };
  // Only the call that never answers has the short limit.
  const std::string hang_limit = drive_hang_limit_text();
  const std::vector<Case> cases = {
      {"stop failing", [&] { docker_.exit_code("stop", 1); }, "stop", "docker compose stop a échoué (code 1)."},
      {"stop hanging",
       [&] {
         docker_.hang("stop");
         set_limit(&core::DockerSetup::compose_stop_limit, drive_hang_limit());
       },
       "stop", "La commande « docker compose stop » n'a pas répondu en " + hang_limit + " : Zelvin l'a arrêtée."},
      {"up hanging",
       [&] {
         docker_.hang("up");
         set_limit(&core::DockerSetup::compose_up_limit, drive_hang_limit());
       },
       "start", "La commande « docker compose up » n'a pas répondu en " + hang_limit + " : Zelvin l'a arrêtée."},
      {"engine never up", [&] { docker_.engine_up_at(0); }, "start", "Docker Desktop n'a pas pu démarrer..."},
      // The first check, stopped at its limit, spends the engine wait's budget.
      {"engine hung",
       [&] {
         docker_.hang("info");
         docker_.found_without_where();
         change_docker_setup([](core::DockerSetup& docker) {
           docker.query_limit = docker.engine_wait_limit = drive_hang_limit();
         });
       },
       "start",
       "La commande « docker info » n'a pas répondu en " + hang_limit +
           " : Zelvin l'a arrêtée. Le moteur Docker est bloqué : redémarre Docker Desktop (ou le PC), puis réessaie."},
      {"no docker.exe", [&] { fs::remove(programs_.bin() / program_file_name("where")); }, "start",
       "docker.exe introuvable — installation Docker incomplète."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* file : {"stop_exit", "stop_hangs", "up_hangs", "info_hangs"}) fs::remove(docker_.state() / file);
    docker_.readjust();
    docker_.install(programs_);
    docker_.engine_up_at(1);
    c.setup();
    const auto started = std::chrono::steady_clock::now();
    Result<json> answer = std::string(c.command) == "stop" ? process::stop_server("Famille")
                                                           : process::start_server("Famille", false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, drive_answer_bound());
    ASSERT_FALSE(answer.ok());
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(answer.error().starts_with(c.error.substr(0, c.error.size() - 3))) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error);
    }
    EXPECT_EQ(status(), "online");
  }

  // Without docker.exe there is nothing to stop: the drive is offline all the same.
  EXPECT_EQ(*process::stop_server("Famille"), "Serveur \"Famille\" (Nextcloud) arrêté.");
  EXPECT_EQ(status(), "offline");
}

// A deletion that comes while the containers come up finds nothing of them to stop yet: the
// start, once they are up, sees the folder going or gone and brings them down again.
TEST_F(DriveControl, AStartWhoseFolderWentMeanwhileStopsItsContainers) {
  struct Case {
    const char* what;
    bool folder_removed;
    std::string answer;
  };
  std::vector<Case> cases = {{"a deletion under way", false, "Le serveur \"Famille\" est en cours de suppression."}};
#ifndef _WIN32
  // (On Windows the folder of a program at work in it can't go.)
  cases.push_back({"a deletion done", true, "Serveur \"Famille\" introuvable."});
#endif
  const fs::path up_begun = docker_.state() / "up_begun";
  const fs::path let_up = docker_.state() / "let_up";
  const fs::path running = docker_.state() / "projects" / PROJECT / "running";
  // Its "up" says it began and brings the containers up once the test lets it.
  programs_.add("docker.exe", "on compose -p * up\nwrite " + core::path_text(up_begun) + " up\nwait " +
                                  core::path_text(let_up) + "\nwrite " + core::path_text(running) +
                                  " db app\nexit 0\non\ndocker " + core::path_text(docker_.state()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(running.parent_path());
    fs::create_directories(folder_);
    set_status("offline");
    fs::remove(up_begun);
    fs::remove(let_up);
    std::future<Result<json>> start =
        std::async(std::launch::async, [] { return process::start_server("Famille", false); });
    const auto release = [&] { std::ofstream(let_up).put('\n'); };
    if (!eventually([&] { return fs::exists(up_begun); })) {
      release();
      ADD_FAILURE() << "up never began";
      continue;
    }
    {
      // Under way, a deletion holds the name; done, it has taken the folder.
      std::optional<core::NameClaim> deletion;
      if (c.folder_removed) {
        fs::remove_all(folder_);
      } else {
        deletion.emplace(std::vector<std::string>{"Famille"}, core::NameWork::deletion);
      }
      release();
      Result<json> answer = start.get();
      ASSERT_FALSE(answer.ok()) << *answer;
      EXPECT_EQ(answer.error(), c.answer);
    }
    EXPECT_EQ(docker_.running(PROJECT), "") << "the containers went down again";
    const std::string stopped_in = core::path_text(c.folder_removed ? folder_.parent_path() : folder_);
    EXPECT_EQ(docker_.calls().back(), stopped_in + "|compose|-p|" + PROJECT + "|stop");
    if (!c.folder_removed) {
      EXPECT_EQ(status(), "offline");
    }
  }
}

TEST_F(DriveControl, TheLogHandsEachLineOnceAcrossPolls) {
  EXPECT_EQ(answered_logs(), std::vector<std::string>{});
  std::vector<std::string> all;
  std::vector<std::string> delivered;
  int n = 0;
  // Growths below a window each (repeated texts among them), none, and up to a whole one.
  for (int growth : {5, 0, 3, 60, 70, 99, 1, 100}) {
    std::vector<std::string> lines;
    for (int i = 0; i < growth; ++i) lines.push_back(i % 4 == 0 ? "GET /status.php 200" : "line " + std::to_string(n++));
    docker_.log_app(PROJECT, lines);
    all.insert(all.end(), lines.begin(), lines.end());
    for (std::string& line : answered_logs()) delivered.push_back(std::move(line));
  }
  std::vector<std::string> expected;
  for (const std::string& line : all) expected.push_back("zelvin_nextcloud_app  | " + line);
  EXPECT_EQ(delivered, expected);

  // A failing or hung docker hands nothing over, and after it nothing comes twice.
  docker_.exit_code("logs", 1);
  EXPECT_EQ(logs(), std::vector<std::string>{});
  fs::remove(docker_.state() / "logs_exit");
  docker_.hang("logs");
  docker_.found_without_where();
  set_limit(&core::DockerSetup::query_limit, drive_hang_limit());
  EXPECT_EQ(process::get_server_logs("Famille").error(), "La commande « docker compose logs » n'a pas répondu en " +
                                                             drive_hang_limit_text() +
                                                             " : Zelvin l'a arrêtée.");
  fs::remove(docker_.state() / "logs_hangs");
  docker_.readjust();
  docker_.install(programs_);
  EXPECT_EQ(answered_logs(), std::vector<std::string>{});
  docker_.log_app(PROJECT, {"after"});
  EXPECT_EQ(answered_logs(), std::vector<std::string>{"zelvin_nextcloud_app  | after"});
  fs::remove(programs_.bin() / program_file_name("where"));
  EXPECT_EQ(logs(), std::vector<std::string>{});

  EXPECT_EQ(docker_.calls().back(),
            core::path_text(folder_) + "|compose|-p|" + PROJECT + "|logs|--tail|100|--timestamps|app");
}

TEST(DriveLogLine, TheTimeStampIsTakenOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zelvin_nextcloud_famille  | 2026-12-16T13:00:00.000000001Z GET / 200",
       "zelvin_nextcloud_famille  | GET / 200"},
      {"app-1  | 2026-12-16T13:00:00.5Z ", "app-1  | "},
      {"app-1  | 2026-12-16T13:00:00Z", "app-1  | "},
      {"2026-12-16T13:00:00.000000001Z no prefix", "no prefix"},
      {"app-1  | no stamp | here", "app-1  | no stamp | here"},
      {"", ""},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(drive::split_time_stamp(line).shown, shown) << line;
}

// A log line gets a game console's line cap, cut between two characters; the rest of it is
// dropped and the next line comes whole, once.
TEST_F(DriveControl, ALogLineGetsTheConsolesLineCap) {
  // Hundreds of kilobytes through the stand-in: a limit far above what that takes.
  core::Environment env = core::environment();
  env.docker.query_limit = env.docker.probe_limit = std::chrono::minutes(2);
  core::set_environment(env);
  const std::string prefix = "zelvin_nextcloud_app  | ";
  const std::size_t room = process::MAX_CONSOLE_LINE_BYTES - prefix.size();
  std::string accents = "a";  // one byte, so that the cut falls inside a two-byte character
  for (std::size_t i = 0; i < room; ++i) accents += "\u00e9";
  // What the page received is kept by the drive's name for as long as the program runs: a
  // last line of this run's own keeps a repeated test's window new.
  static int run = 0;
  const std::string last = "after run " + std::to_string(++run);
  docker_.log_app(PROJECT, {std::string(4 * process::MAX_CONSOLE_LINE_BYTES, 'x'), accents, last});
  std::string accents_kept = "a";
  for (std::size_t i = 0; i < (room - 1) / 2; ++i) accents_kept += "\u00e9";
  const std::vector<std::string> got = answered_logs();
  ASSERT_EQ(got.size(), 3u);
  // Compared without printing megabytes when they differ.
  EXPECT_EQ(got[0].size(), process::MAX_CONSOLE_LINE_BYTES);
  EXPECT_TRUE(got[0] == prefix + std::string(room, 'x'));
  EXPECT_EQ(got[1].size(), process::MAX_CONSOLE_LINE_BYTES - 1);
  EXPECT_TRUE(got[1] == prefix + accents_kept);
  EXPECT_EQ(got[2], prefix + last);
  EXPECT_EQ(answered_logs(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelvin::testkit
