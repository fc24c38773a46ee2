#include "drive/install_nextcloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/app_settings.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/app_container.h"
#include "drive/compose_file.h"
#include "drive/nextcloud_status.h"
#include "drive/other_drives.h"
#include "tests/support/docker_limits.h"
#include "tests/support/docker_stand_in.h"
#include "tests/support/fake_programs.h"
#include "tests/support/progress_steps.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, with no line-end conversion. A file that can't be opened gives an
// empty string, so a missing file shows up as a failed comparison and not as an exception.
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Anything but a readable record becomes a null json. Indexing that with a key gives null again,
// so a lost record fails the caller's comparison without throwing.
json record_of(const fs::path& folder) {
  core::MetaRead read = core::read_meta(folder);
  return std::holds_alternative<json>(read) ? std::get<json>(read) : json();
}

// The progress record's step and message, or "none".
std::string progress_of(const fs::path& folder) {
  // The empty text has to be caught before the parse, which throws on it. A step of 5 with its
  // message comes out as "5 " followed by the message.
  const std::string text = text_of(folder / "install_progress.json");
  if (text.empty()) return "none";
  const json record = json::parse(text);
  return std::to_string(record["step"].get<int>()) + " " + record["msg"].get<std::string>();
}

class InstallTest : public ::testing::Test {
 protected:
  // The body runs once all the members below are built. The fake cmd only logs its arguments, so
  // the test of a missing Docker Desktop can read which page would have been opened.
  InstallTest() {
    docker_.install(programs_);
    programs_.add("cmd", "log " + core::path_text(root_.outside() / "cmd.log"));
  }

  // The drive's folder as create_server leaves it before the install.
  fs::path drive_folder(const std::string& name) {
    const fs::path folder = core::server_dir(name);
    fs::create_directories(folder);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which doesn't compile in a
    // function that returns a path.
    EXPECT_TRUE(core::write_meta(folder, {{"name", name}, {"game", "nextcloud"}, {"status", "installing"}}).ok());
    docker_.watch_progress(folder / "install_progress.json");
    return folder;
  }

  // Declared before root_, whose lambda uses it: members are built in declaration order and
  // destroyed in the reverse one.
  testkit::DockerStandIn docker_;
  testkit::TempRoot root_{[this](core::Environment& env) { docker_.adjust(env); }};
  testkit::FakePrograms programs_;
};

TEST_F(InstallTest, CreatesTheDriveAndLeavesItRunning) {
  // The first check finds the engine down, Docker Desktop is started once, and the second check
  // answers. With the compose start that makes the three docker runs counted below.
  docker_.engine_up_at(2);
  const fs::path folder = drive_folder("Famille");
  const testkit::ProgressSteps steps(folder);
  Result<void> installed =
      drive::install_nextcloud({{"name", "Famille"}, {"admin_user", "Marie"}, {"admin_password", "p@ss $HOME"}}, folder);
  ASSERT_TRUE(installed.ok()) << installed.error();

  // The expected text comes from the same generator, so this checks that the name, user and
  // password reach it unaltered, the space and the dollar sign included. It doesn't check how the
  // generator quotes them.
  EXPECT_EQ(text_of(folder / "docker-compose.yml"), *drive::compose_yaml("Famille", "Marie", "p@ss $HOME"));
  EXPECT_TRUE(fs::is_directory(folder / "data"));
  EXPECT_TRUE(fs::is_directory(folder / "db"));
  // The progress record is removed on success only; a failed install leaves it with the last step
  // reached.
  EXPECT_FALSE(fs::exists(folder / "install_progress.json"));
  // The project name is the drive's name in lower case behind a fixed prefix, and it is recorded
  // so that later commands can address the same containers.
  EXPECT_EQ(record_of(folder)["compose_project"], "zelvin_nextcloud_famille");
  EXPECT_EQ(docker_.running("zelvin_nextcloud_famille"), "db app");
  EXPECT_EQ(docker_.desktop_starts(), 1);

  // What the install had reported at each docker run: the engine checks, then the compose start.
  const std::vector<std::string> calls = docker_.calls();
  ASSERT_EQ(calls.size(), 3u);
  // A logged call starts with its working folder. That part is left open for the engine checks,
  // but the compose call is compared whole because it has to run in the drive's folder.
  EXPECT_TRUE(calls[0].ends_with("|info"));
  EXPECT_TRUE(calls[1].ends_with("|info"));
  EXPECT_EQ(calls[2], core::path_text(folder) + "|compose|-p|zelvin_nextcloud_famille|up|-d");
  const std::vector<std::string> seen = docker_.progress_seen();
  ASSERT_EQ(seen.size(), 3u);
  // Step 20 is still shown at the second check, since 40 is reported only once the engine has
  // answered.
  for (int i : {0, 1}) EXPECT_EQ(json::parse(seen[i])["step"], 20);
  EXPECT_EQ(json::parse(seen[0])["msg"], "Démarrage du moteur Docker (peut prendre 1-2 min la première fois)...");
  EXPECT_EQ(json::parse(seen[2])["step"], 70);
  EXPECT_EQ(json::parse(seen[2])["msg"], "Téléchargement de l'image Nextcloud (~500 Mo, première fois)...");
  EXPECT_EQ(steps.seen(), (std::vector<std::string>{
                              "5 Vérification de Docker Desktop...",
                              "10 Docker détecté — démarrage du moteur",
                              "20 Démarrage du moteur Docker (peut prendre 1-2 min la première fois)...",
                              "40 ✓ Docker prêt",
                              "60 Génération de la configuration Nextcloud...",
                              "70 Téléchargement de l'image Nextcloud (~500 Mo, première fois)...",
                              "95 Initialisation de Nextcloud (premier démarrage ~30-60s)...",
                              "100 ✓ Drive familial prêt !",
                          }));

  // Both calls may run docker again. That doesn't disturb the checks above, which worked on copies
  // of the log.
  EXPECT_TRUE(drive::nextcloud_app_running(folder));
  EXPECT_EQ(drive::get_nextcloud_status("Famille"),
            (json{{"app_running", true}, {"docker_present", true}, {"docker_running", true}, {"port", 8080}}));
}

TEST_F(InstallTest, DefaultsFillWhatTheConfigLacks) {
  docker_.engine_up_at(1);
  const fs::path folder = drive_folder("ZelvinDrive");
  // The name is absent, the user is a number and the password is null. A value of the wrong type
  // counts as missing and gets its default; it is neither converted to text nor refused.
  ASSERT_TRUE(drive::install_nextcloud({{"admin_user", 3}, {"admin_password", nullptr}}, folder).ok());
  EXPECT_EQ(text_of(folder / "docker-compose.yml"),
            *drive::compose_yaml("ZelvinDrive", "admin", core::default_admin_password()));
  EXPECT_EQ(record_of(folder)["compose_project"], "zelvin_nextcloud_zelvindrive");
}

TEST_F(InstallTest, EachFailureSaysWhyAndLeavesItsLastStep) {
  const std::string advice =
      " — Ouvre Docker Desktop depuis le Menu Demarrer, attends l icone baleine dans la barre des taches, puis relance.";
  struct Case {
    const char* what;
    std::function<void()> setup;
    // For example, the error ending in "introuvable...." loses its last three dots: the real one
    // must start with the text up to "introuvable." and end with the advice, whatever diagnosis
    // stands between.
    std::string error;  // whole, or its start when it ends with "..."
    std::string progress;
    bool compose_file;
  };
  const std::vector<Case> cases = {
      {"no Docker Desktop",
       [&] {
         // Without `where` and without an own copy, docker.exe can't be found. Removing Docker
         // Desktop as well stops the install at step 5; with Docker Desktop still there, as in the
         // next case, detection passes and the install gets to step 20.
         fs::remove(programs_.bin() / testkit::program_file_name("where"));
         fs::remove(docker_.state() / "Docker Desktop.exe");
       },
       "Docker Desktop not found. Browser opened: 127.0.0.1:9/products/docker-desktop - Install Docker Desktop, launch "
       "it, wait for the whale icon in the taskbar, then recreate the Drive server in Zelvin.",
       "5 Vérification de Docker Desktop...", false},
      {"Docker Desktop without docker.exe", [&] { fs::remove(programs_.bin() / testkit::program_file_name("where")); },
       "docker.exe introuvable — installation Docker incomplète." + advice,
       "20 Démarrage du moteur Docker (peut prendre 1-2 min la première fois)...", false},
      {"an engine that never comes up", [] {}, "Docker Desktop n'a pas pu démarrer — virtualisation introuvable....",
       "20 Démarrage du moteur Docker (peut prendre 1-2 min la première fois)...", false},
      {"compose failing",
       [&] {
         // The engine answers at its first check, so the failure can only come from compose. By
         // then the compose file is written, which is why these last two cases expect it to exist.
         docker_.engine_up_at(1);
         docker_.exit_code("up", 1);
       },
       "docker compose a échoué (code 1). Vérifie que Docker Desktop est bien démarré.",
       "70 Téléchargement de l'image Nextcloud (~500 Mo, première fois)...", true},
      {"compose hanging",
       [&] {
         docker_.engine_up_at(1);
         docker_.hang("up");
         // Only the compose start gets the short limit, so the engine check before it keeps its
         // normal time. The limit is put back at the end of the loop.
         testkit::set_limit(&core::DockerSetup::compose_up_limit, testkit::drive_hang_limit());
       },
       "La commande « docker compose up » n'a pas répondu en " + testkit::drive_hang_limit_text() +
           " : Zelvin l'a arrêtée. Vérifie ta connexion internet et "
       "que Docker Desktop est bien démarré, puis relance.",
       "70 Téléchargement de l'image Nextcloud (~500 Mo, première fois)...", true},
  };
  // Numbers the folders Drive0 to Drive4, so that no case can read a progress record left by
  // another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back the programs an earlier case removed, so it has to run before the setup, which
    // removes or changes them for this case.
    docker_.install(programs_);
    c.setup();
    const fs::path folder = drive_folder("Drive" + std::to_string(n++));
    const auto started = std::chrono::steady_clock::now();
    Result<void> installed = drive::install_nextcloud({{"name", "Drive"}}, folder);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testkit::drive_answer_bound());
    // Stops the test here on an unexpected success, because the lines below read the error.
    ASSERT_FALSE(installed.ok());
    if (c.error.ends_with("...")) {
      EXPECT_TRUE(installed.error().starts_with(c.error.substr(0, c.error.size() - 3))) << installed.error();
      EXPECT_TRUE(installed.error().ends_with(advice)) << installed.error();
    } else {
      EXPECT_EQ(installed.error(), c.error);
    }
    EXPECT_EQ(progress_of(folder), c.progress);
    EXPECT_EQ(fs::exists(folder / "docker-compose.yml"), c.compose_file);
    // create_server records the failure; a drive that failed before its compose file then
    // stands in no other drive's way. Those that got further are removed for the next case.
    json failed = record_of(folder);
    failed["status"] = "error";
    ASSERT_TRUE(core::write_meta(folder, failed).ok());
    if (c.compose_file) fs::remove_all(folder);
    fs::remove(docker_.state() / "up_exit");
    fs::remove(docker_.state() / "up_hangs");
    testkit::set_limit(&core::DockerSetup::compose_up_limit, testkit::drive_answer_limit());
  }
  // One cmd run: "<working folder>|/c|start||<address>".
  const std::string cmd_log = text_of(root_.outside() / "cmd.log");
  // Drops the working folder in front of the first bar. If cmd never ran, find gives npos; the min
  // turns it into the text's length, so the result is empty and the comparison fails where substr
  // would have thrown. Comparing the whole rest also proves that only the first case opened a
  // page.
  EXPECT_EQ(cmd_log.substr(std::min(cmd_log.find('|'), cmd_log.size())),
            "|/c|start||https://127.0.0.1:9/products/docker-desktop/\n");
}

TEST_F(InstallTest, RefusesBeforeAnythingIsWrittenOrDownloaded) {
  docker_.engine_up_at(1);
  const fs::path other = drive_folder("Nuage");
  ASSERT_TRUE(drive::install_nextcloud({{"name", "Nuage"}}, other).ok());
  // The starting point for the check after the loop: a refusal must not run docker at all, not
  // even to ask whether the engine is up.
  const std::size_t calls = docker_.calls().size();

  struct Case {
    json config;
    std::string error;
  };
  // The drive "Nuage" is still in place during all three cases. The last two nevertheless report
  // the bad password or name, so the config is checked before the other drives are.
  const std::vector<Case> cases = {
      {{{"name", "Second"}}, "Zelvin ne fait tourner qu'un Drive à la fois : « Nuage » utilise déjà le port 8080. "
                             "Supprime-le avant d'en créer un autre."},
      {{{"name", "Second"}, {"admin_password", ""}}, "Le mot de passe admin du drive ne peut pas être vide."},
      {{{"name", "Second"}, {"admin_user", "a\nb"}},
       "Le nom admin du drive ne peut contenir ni retour à la ligne ni caractère de contrôle."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.dump());
    const fs::path folder = drive_folder("Second");
    EXPECT_EQ(drive::install_nextcloud(c.config, folder).error(), c.error);
    EXPECT_EQ(progress_of(folder), "none");
    EXPECT_FALSE(fs::exists(folder / "docker-compose.yml"));
  }
  EXPECT_EQ(docker_.calls().size(), calls);

  // A drive whose creation failed before its compose file doesn't count; any other does,
  // whatever its state.
  json failed = record_of(other);
  failed["status"] = "error";
  ASSERT_TRUE(core::write_meta(other, failed).ok());
  EXPECT_FALSE(drive::install_nextcloud({{"name", "Second"}}, drive_folder("Second")).ok());
  // The status is "error" both for the refused attempt above and for the accepted one below. The
  // compose file is the only difference, so its presence alone decides here.
  fs::remove(other / "docker-compose.yml");
  EXPECT_TRUE(drive::install_nextcloud({{"name", "Second"}}, drive_folder("Second")).ok());
}

// The drive's own folder, named in another letter case, is one folder on Windows, where
// names ignore case, and another one elsewhere.
TEST_F(InstallTest, TheDriveItselfInAnotherCaseIsNoOtherDrive) {
  const fs::path drive = drive_folder("Nuage");
  // This drive has no compose file, so its record must not say "error", or it would stop counting
  // and no spelling would be refused.
  ASSERT_TRUE(core::write_meta(drive, {{"name", "Nuage"}, {"game", "nextcloud"}, {"status", "online"}}).ok());
  for (const char* spelling : {"Nuage", "nuage", "NUAGE"}) {
    const Result<void> alone = drive::refuse_second_drive(core::server_dir(spelling));
#ifdef _WIN32
    EXPECT_TRUE(alone.ok()) << spelling << " " << alone.error();
#else
    // Only the exact spelling names the drive itself. "nuage" and "NUAGE" stand for other folders
    // here, so the existing drive blocks them.
    EXPECT_EQ(alone.ok(), std::string(spelling) == "Nuage") << spelling;
#endif
  }
}

TEST_F(InstallTest, TheStatusAsksOnlyWhatTheStepBeforeAllows) {
  const fs::path folder = drive_folder("Drive");
  // Replaces the record with one that holds the compose project, the name the ps call is expected
  // to carry after -p.
  ASSERT_TRUE(core::write_meta(folder, {{"name", "Drive"}, {"game", "nextcloud"}, {"compose_project", "zelvin_nextcloud_drive"}}).ok());
  struct Case {
    const char* what;
    std::function<void()> setup;
    bool present, engine, app;
    // 0 when docker.exe can't be found, 1 when `docker info` reports the engine down, 2 when the
    // engine is up and ps is asked as well.
    std::size_t docker_runs;
  };
  // The order matters: the engine is down until the fourth case brings it up, and the ps cases
  // rely on it still being up. A ps that hangs or fails makes the app count as stopped but leaves
  // the engine reported as running. A running database alone doesn't count as a running app.
  const std::vector<Case> cases = {
      {"no Docker at all",
       [&] {
         fs::remove(programs_.bin() / testkit::program_file_name("where"));
         fs::remove(docker_.state() / "Docker Desktop.exe");
       },
       false, false, false, 0},
      {"Docker Desktop without docker.exe", [&] { fs::remove(programs_.bin() / testkit::program_file_name("where")); }, true, false, false, 0},
      {"engine down", [] {}, true, false, false, 1},
      {"engine up, containers stopped", [&] { docker_.engine_up_at(1); }, true, true, false, 2},
      {"the database alone", [&] { docker_.set_running("zelvin_nextcloud_drive", "db"); }, true, true, false, 2},
      {"running", [&] { docker_.set_running("zelvin_nextcloud_drive", "db app"); }, true, true, true, 2},
      // `where` and `docker info` answer under the query limit that ends ps.
      {"ps hanging", [&] {
         docker_.hang("ps");
         testkit::set_limit(&core::DockerSetup::query_limit, testkit::drive_shared_limit());
       }, true, true, false, 2},
      {"ps failing", [&] {
         // Clears what the case before left. Otherwise ps would hang again and never get to exit
         // with its code.
         fs::remove(docker_.state() / "ps_hangs");
         testkit::set_limit(&core::DockerSetup::query_limit, testkit::drive_answer_limit());
         docker_.exit_code("ps", 1);
       }, true, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    docker_.install(programs_);
    c.setup();
    // The log grows over the whole test, so each case counts only the runs added since this point.
    const std::size_t before = docker_.calls().size();
    EXPECT_EQ(drive::get_nextcloud_status("Drive"), (json{{"app_running", c.app},
                                                          {"docker_present", c.present},
                                                          {"docker_running", c.engine},
                                                          {"port", 8080}}));
    EXPECT_EQ(docker_.calls().size() - before, c.docker_runs);
  }
  const std::vector<std::string> calls = docker_.calls();
  // The last case's ps exits with an error but is logged all the same. The call has to run in the
  // drive's folder and ask for the running containers of the app service only.
  EXPECT_EQ(calls.back(),
            core::path_text(folder) + "|compose|-p|zelvin_nextcloud_drive|ps|--status|running|--format|{{.Name}}|app");
  EXPECT_EQ(drive::get_nextcloud_status("../Drive")["app_running"], false);
}

}  // namespace
}  // namespace zelvin
