// The drive through the dispatcher with the real NextcloudKind, against stand-ins of
// docker.exe and Docker Desktop: created, listed, renamed, stopped and started.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/call_command.h"
#include "tests/app/record_files.h"
#include "tests/support/docker_stand_in.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using testkit::call_command;
using testkit::read_record;

class DriveCommandsTest : public ::testing::Test {
 protected:
  DriveCommandsTest() {
    docker_.install(programs_);
    docker_.engine_up_at(1);
  }
  json ok(const std::string& name, json args) {
    app::Answer answer = call_command(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    return answer.value;
  }
  std::string listed_status(const std::string& name) {
    for (const json& record : ok("list_servers", json::object())) {
      if (record["name"] == name) return record["status"];
    }
    return "absent";
  }

  testkit::DockerStandIn docker_;
  testkit::TempRoot root_{[this](core::Environment& env) { docker_.adjust(env); }};
  testkit::FakePrograms programs_;
};

TEST_F(DriveCommandsTest, ARenamedDriveKeepsItsContainers) {
  const json created = ok("create_server", {{"config",
                                             {{"game", "nextcloud"},
                                              {"name", "Famille"},
                                              {"admin_user", "admin"},
                                              {"admin_password", "motdepasse"}}}});
  EXPECT_EQ(created, "success:" + (root_.servers() / "Famille").string());
  EXPECT_EQ(read_record(root_.servers() / "Famille")["status"], "online");
  EXPECT_EQ(read_record(root_.servers() / "Famille")["compose_project"], "zelvin_nextcloud_famille");
  EXPECT_EQ(ok("get_install_progress", {{"name", "Famille"}}), nullptr);
  EXPECT_EQ(listed_status("Famille"), "online");
  EXPECT_EQ(ok("get_nextcloud_status", {{"name", "Famille"}}),
            (json{{"app_running", true}, {"docker_present", true}, {"docker_running", true}, {"port", 8080}}));

  // A second drive is refused at once, before any docker run and before anything is
  // written: no server is left behind, and the text is not the one of a name taken.
  const std::size_t runs = docker_.calls().size();
  app::Answer second = call_command("create_server", {{"config", {{"game", "nextcloud"}, {"name", "Autre"}}}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.value, "Zelvin ne fait tourner qu'un Drive à la fois : « Famille » utilise déjà le port 8080. "
                          "Supprime-le avant d'en créer un autre.");
  EXPECT_EQ(docker_.calls().size(), runs);
  EXPECT_FALSE(fs::exists(root_.servers() / "Autre"));
  EXPECT_EQ(listed_status("Autre"), "absent");

  EXPECT_EQ(ok("rename_server", {{"oldName", "Famille"}, {"newName", "Maison"}}), "ok");
  EXPECT_EQ(listed_status("Maison"), "online");
  EXPECT_EQ(ok("stop_server", {{"name", "Maison"}}), "Serveur \"Maison\" (Nextcloud) arrêté.");
  EXPECT_EQ(docker_.running("zelvin_nextcloud_famille"), "");
  EXPECT_EQ(listed_status("Maison"), "offline");
  EXPECT_EQ(ok("get_nextcloud_status", {{"name", "Maison"}})["app_running"], false);
  EXPECT_EQ(ok("start_server", {{"name", "Maison"}}), "Serveur \"Maison\" (Nextcloud) démarré via Docker.");
  EXPECT_EQ(docker_.running("zelvin_nextcloud_famille"), "db app");
  EXPECT_EQ(listed_status("Maison"), "online");
  EXPECT_EQ(ok("get_nextcloud_status", {{"name", "Maison"}})["app_running"], true);
  // The containers started again are those of the compose project chosen at install.
  EXPECT_FALSE(fs::exists(docker_.state() / "projects" / "maison"));
}

}  // namespace
}  // namespace zelvin
