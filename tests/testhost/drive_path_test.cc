// The whole drive path driven from outside: the built test host on a temporary root, with
// stand-ins of docker.exe, `where`, systeminfo and Docker Desktop on its PATH. A failing
// engine explained, the drive created, its status, its log without repeats, its stop and
// start, and a hung docker answered within its limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <regex>

#include "platform/process.h"
#include "tests/testhost/serving_host.h"
#include "tests/app/record_files.h"
#include "tests/support/docker_stand_in.h"
#include "tests/support/fake_programs.h"
#include "tests/support/temp_dir.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DrivePath : public ::testing::Test {
 protected:
  DrivePath() {
    docker_.install(programs_);
    programs_.write_program("systeminfo", "printf 'Hyper-V Requirements:      Virtualization Enabled In Firmware: No\\r\\n'");
    start_host();
  }
  // Ending the tree comes before the wait, which would otherwise block on a host that is still
  // serving. host_ is empty when the start never got that far.
  ~DrivePath() override {
    if (host_) {
      host_->end_tree();
      host_->wait();
    }
  }

  void start_host() {
    platform::ProcessRequest request;
    request.program = ZELVIN_TESTHOST_BIN;
    request.args = {"--root", root().string(), "--docker-desktop", (docker_.state() / "Docker Desktop.exe").string(),
                    "--short-drive-waits"};
    request.stderr_mode = platform::Stream::Inherit;
    testkit::StartedHost started = testkit::start_serving(std::move(request));
    host_.emplace(std::move(started.child));
    // Kept as a member so that the reader lives as long as the host does, instead of ending with
    // the local `started`.
    host_out_.emplace(std::move(started.out));
    token_ = started.token;
    client_.emplace("127.0.0.1", started.port);
    // Must stay above the 10 s command limit: a client that gave up earlier would never see the
    // error a hung docker leads to.
    client_->set_read_timeout(60s);
  }

  fs::path root() const { return dir_.path() / "root"; }

  json invoke(const std::string& cmd, const json& args) {
    return testkit::call_host(*client_, token_, cmd, args);
  }
  json value_of(const std::string& cmd, const json& args) {
    return testkit::answer_value(invoke(cmd, args), cmd);
  }
  // An answer without "ok" counts as a success and fails the expectation. The check is not fatal,
  // so a null answer returns "" and the caller's own comparison fails too.
  std::string error_of(const std::string& cmd, const json& args) {
    const json answer = invoke(cmd, args);
    EXPECT_TRUE(answer.is_object() && !answer.value("ok", true)) << cmd << " " << answer.dump();
    return answer.is_object() ? answer.value("error", "") : "";
  }
  // Asks the host rather than the disk. "absent" keeps a missing server apart from a record
  // without a status, which gives "".
  std::string listed_status(const std::string& name) {
    for (const json& record : value_of("list_servers", json::object())) {
      if (record.value("name", "") == name) return record.value("status", "");
    }
    return "absent";
  }

  testkit::TempDir dir_;
  testkit::FakePrograms programs_;
  testkit::DockerStandIn docker_;
  std::optional<platform::Child> host_;
  std::optional<platform::PipeReader> host_out_;
  std::optional<httplib::Client> client_;
  std::string token_;
};

TEST_F(DrivePath, CreateFollowAndControlThroughTheTestHost) {
  const json config = {{"game", "nextcloud"}, {"name", "Famille"}, {"admin_password", "motdepasse"}};

  // The engine never comes up: the firmware's virtualisation is off.
  const std::string failed = error_of("create_server", {{"config", config}});
  // Only the cause and the closing advice are compared; the text between them is free to change.
  EXPECT_TRUE(failed.starts_with("La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI")) << failed;
  EXPECT_TRUE(failed.ends_with(" — Ouvre Docker Desktop depuis le Menu Demarrer, attends l icone baleine dans la barre "
                               "des taches, puis relance."));
  EXPECT_EQ(testkit::read_record(root() / "servers" / "Famille")["status"], "error");
  EXPECT_EQ(value_of("get_install_progress", {{"name", "Famille"}})["step"], 20);
  EXPECT_EQ(docker_.desktop_starts(), 1);

  // Docker running: the creation over the failed one ends "online".
  docker_.engine_up_at(1);
  // Same config and name as the failed attempt, so a record left in "error" must not block a new
  // creation.
  EXPECT_EQ(value_of("create_server", {{"config", config}}), "success:" + (root() / "servers" / "Famille").string());
  EXPECT_EQ(testkit::read_record(root() / "servers" / "Famille")["status"], "online");
  // Progress is null after a success, while the failed creation above left its step 20 readable.
  EXPECT_EQ(value_of("get_install_progress", {{"name", "Famille"}}), nullptr);
  EXPECT_EQ(value_of("get_nextcloud_status", {{"name", "Famille"}}),
            (json{{"app_running", true}, {"docker_present", true}, {"docker_running", true}, {"port", 8080}}));

  // The log: each line once across polls.
  const std::string project = "zelvin_nextcloud_famille";
  // The project name carries the server's name in lower case, "Famille" giving "famille"; lines
  // logged under another project would not belong to this server.
  docker_.log_app(project, {"Initializing nextcloud 30.0.4.1 ...", "New nextcloud instance"});
  EXPECT_EQ(value_of("get_server_logs", {{"name", "Famille"}}),
            (json{"zelvin_nextcloud_app  | Initializing nextcloud 30.0.4.1 ...",
                  "zelvin_nextcloud_app  | New nextcloud instance"}));
  EXPECT_EQ(value_of("get_server_logs", {{"name", "Famille"}}), json::array());
  docker_.log_app(project, {"Nextcloud was successfully installed"});
  // The braces build an array of one line, not a bare string. Over the three polls the counts are
  // 2, 0 and 1.
  EXPECT_EQ(value_of("get_server_logs", {{"name", "Famille"}}),
            json{"zelvin_nextcloud_app  | Nextcloud was successfully installed"});

  EXPECT_EQ(value_of("stop_server", {{"name", "Famille"}}), "Serveur \"Famille\" (Nextcloud) arrêté.");
  EXPECT_EQ(listed_status("Famille"), "offline");
  EXPECT_EQ(value_of("get_nextcloud_status", {{"name", "Famille"}})["app_running"], false);
  EXPECT_EQ(value_of("start_server", {{"name", "Famille"}, {"showCmd", false}}),
            "Serveur \"Famille\" (Nextcloud) démarré via Docker.");
  EXPECT_EQ(listed_status("Famille"), "online");

  // A hung docker is answered in French within its limit (--short-drive-waits: 10 s, which
  // the calls that answer share), and the status stays as it was.
  docker_.hang("stop");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of("stop_server", {{"name", "Famille"}}),
            "La commande « docker compose stop » n'a pas répondu en 10 s : Zelvin l'a arrêtée.");
  // Four times the 10 s limit: slack for a loaded machine, yet below the client's 60 s timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 40s);
  // Read from the record on disk: a stop that failed must not mark the server offline.
  EXPECT_EQ(testkit::read_record(root() / "servers" / "Famille")["status"], "online");
  docker_.hang("info");
  // Unlike the stop's message, this one adds what to do, since a silent `docker info` points at
  // the engine itself.
  EXPECT_EQ(error_of("start_server", {{"name", "Famille"}}),
            "La commande « docker info » n'a pas répondu en 10 s : Zelvin l'a arrêtée. Le moteur Docker est bloqué : "
            "redémarre Docker Desktop (ou le PC), puis réessaie.");
}

}  // namespace
}  // namespace zelvin
