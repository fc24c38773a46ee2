#include "drive/docker_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "core/server_paths.h"
#include "drive/docker_exe.h"
#include "tests/support/docker_limits.h"
#include "tests/support/docker_stand_in.h"
#include "tests/support/fake_programs.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

const std::string VIRTUALISATION_OFF_START =
    "La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI de ce PC.";

class DockerTest : public ::testing::Test {
 protected:
  // systeminfo printing `text` as it is (bytes, CR LF ends included).
  void systeminfo(const std::string& text) {
    std::ofstream(docker_.state() / "systeminfo.txt", std::ios::binary) << text;
    programs_.add("systeminfo", "cat " + core::path_text(docker_.state() / "systeminfo.txt"));
  }

  testkit::DockerStandIn docker_;
  testkit::TempRoot root_{[this](core::Environment& env) { docker_.adjust(env); }};
  testkit::FakePrograms programs_;
};

TEST_F(DockerTest, FindsDockerExeAtTheOwnCopyOrTheFirstUsableWhereLine) {
  docker_.install(programs_);
  const fs::path bin = programs_.bin();
  // Only the names and the existence of these count. Windows' names ignore case: there
  // Docker.exe is docker.exe itself, so it is written on the other systems only.
  const auto exists = [](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "";
    return path;
  };
#ifndef _WIN32
  exists(bin / "Docker.exe");
#endif
  exists(bin / "docker");
  const fs::path other = exists(bin / "other-docker.exe");

  struct Case {
    std::string where;  // the stand-in's script; empty: no `where` at all
    fs::path own_copy;
    std::optional<fs::path> found;
  };
  const std::string lines = "put   {cr}{x0A}/nowhere/docker.exe{cr}{x0A}" + core::path_text(bin / "Docker.exe") +
                            "{cr}{x0A}" + core::path_text(bin / "docker") + "{cr}{x0A}  " +
                            core::path_text(bin / "docker.exe") + "  {cr}{x0A}" + core::path_text(other) + "{cr}{x0A}";
  const std::string stuck = "sleep 86400000";  // never answers: only this `where` has the short limit
  const std::vector<Case> cases = {
      {lines, {}, bin / "docker.exe"},
      {lines, other, other},                            // Docker Desktop's own copy comes first
      {lines, bin / "nowhere" / "docker.exe", bin / "docker.exe"},
      {"", other, other},                               // no `where`: the own copy only
      {"", {}, std::nullopt},
      {"out " + core::path_text(bin / "docker.exe") + "\nexit 1", {}, bin / "docker.exe"},  // whatever its exit code
      {stuck, {}, std::nullopt},                        // a stuck `where` is given up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where + " / " + c.own_copy.string());
    if (c.where.empty()) {
      fs::remove(bin / testkit::program_file_name("where"));
    } else {
      programs_.add("where", c.where);
    }
    testkit::change_docker_setup([&](core::DockerSetup& docker) {
      docker.docker_cli = c.own_copy;
      docker.query_limit = c.where == stuck ? testkit::drive_hang_limit() : testkit::drive_answer_limit();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(drive::find_docker_exe(), c.found);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testkit::drive_answer_bound());
  }
}

TEST_F(DockerTest, TheEngineStartWaitsForTheFirstCheckThatAnswers) {
  systeminfo("Hyper-V Requirements:      VM Monitor Mode Extensions: Yes\r\n"
             "                           Virtualization Enabled In Firmware: No\r\n");
  struct Case {
    int up_at;  // 0: never
    bool desktop;
    bool ok;
    int info_calls;
    int desktop_starts;
  };
  const Case cases[] = {
      {1, true, true, 1, 0},   // already running: one check, nothing started
      {3, true, true, 3, 1},   // up at the second check after the start
      {5, true, true, 5, 1},   // up at the last check
      {0, true, false, 5, 1},  // never: one check, the start, four more, then the diagnosis
      {0, false, false, 5, 0}, // no Docker Desktop program: waited for all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.up_at) + (c.desktop ? " with Docker Desktop" : ""));
    testkit::DockerStandIn docker;
    docker.readjust();
    docker.install(programs_, true, c.desktop);
    if (c.up_at > 0) docker.engine_up_at(c.up_at);

    Result<fs::path> engine = drive::ensure_docker_engine();
    EXPECT_EQ(engine.ok(), c.ok);
    if (engine.ok()) {
      EXPECT_EQ(*engine, docker.docker_exe());
    } else {
      EXPECT_TRUE(engine.error().starts_with(VIRTUALISATION_OFF_START)) << engine.error();
    }
    EXPECT_EQ(docker.info_calls(), c.info_calls);
    EXPECT_EQ(docker.desktop_starts(), c.desktop_starts);
    EXPECT_EQ(drive::docker_engine_running(), c.ok);
  }
}

TEST_F(DockerTest, WithoutDockerExeNothingIsStarted) {
  docker_.install(programs_, false, true);
  EXPECT_TRUE(drive::docker_desktop_installed());
  EXPECT_FALSE(drive::docker_engine_running());
  EXPECT_EQ(drive::ensure_docker_engine().error(), "docker.exe introuvable — installation Docker incomplète.");
  EXPECT_EQ(docker_.desktop_starts(), 0);

  fs::remove(docker_.state() / "Docker Desktop.exe");
  EXPECT_FALSE(drive::docker_desktop_installed());
}

TEST_F(DockerTest, AHungEngineIsAnsweredInFrenchWithinItsLimit) {
  docker_.install(programs_);
  docker_.hang("info");
  docker_.found_without_where();
  // The first check, stopped at its limit, spends the wait's budget.
  testkit::change_docker_setup([](core::DockerSetup& docker) {
    docker.query_limit = docker.engine_wait_limit = testkit::drive_hang_limit();
  });
  const auto started = std::chrono::steady_clock::now();
  Result<fs::path> engine = drive::ensure_docker_engine();
  EXPECT_LT(std::chrono::steady_clock::now() - started, testkit::drive_answer_bound());
  EXPECT_EQ(engine.error(),
            "La commande « docker info » n'a pas répondu en " + testkit::drive_hang_limit_text() +
                " : Zelvin l'a arrêtée. Le moteur Docker est bloqué : "
            "redémarre Docker Desktop (ou le PC), puis réessaie.");
  EXPECT_EQ(docker_.desktop_starts(), 1) << "a check that doesn't answer counts as down";
  EXPECT_FALSE(drive::docker_engine_running());
}

// While Docker Desktop boots, its engine can stall a query: such a check counts as not up
// yet, and the wait goes on. A first check that stalls counts as down: Docker Desktop is
// started, also when the later checks answer that the engine is down. The stalled checks
// and those that answer share the query limit.
TEST_F(DockerTest, AStalledCheckIsWaitedPast) {
  systeminfo("Hyper-V Requirements:      VM Monitor Mode Extensions: Yes\r\n"
             "                           Virtualization Enabled In Firmware: No\r\n");
  // A budget that outlasts two stalled checks and the others.
  const auto shared_limit = [] {
    testkit::change_docker_setup([](core::DockerSetup& docker) {
      docker.query_limit = testkit::drive_shared_limit();
      docker.engine_wait_limit = 6 * testkit::drive_shared_limit();
    });
  };
  shared_limit();
  docker_.install(programs_);
  docker_.info_hangs_through(2);
  docker_.engine_up_at(3);
  Result<fs::path> engine = drive::ensure_docker_engine();
  ASSERT_TRUE(engine) << engine.error();
  EXPECT_EQ(docker_.info_calls(), 3);
  EXPECT_EQ(docker_.desktop_starts(), 1);

  testkit::DockerStandIn down;
  down.readjust();
  shared_limit();
  down.install(programs_);
  down.info_hangs_through(1);
  engine = drive::ensure_docker_engine();
  ASSERT_FALSE(engine);
  EXPECT_TRUE(engine.error().starts_with(VIRTUALISATION_OFF_START)) << "the last check answered: " << engine.error();
  EXPECT_EQ(down.info_calls(), 5);
  EXPECT_EQ(down.desktop_starts(), 1);
}

}  // namespace
}  // namespace zelvin
