// The whole Minecraft path driven from outside: the built test host on a temporary root,
// pointed at loopback stand-ins of the public services, with a java.exe that runs the
// machine's real Java. Version lists, the four server types created, the Vanilla one run
// with a real JVM, its console, its stop and its settings.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <regex>

#include "platform/process.h"
#include "tests/testhost/serving_host.h"
#include "tests/minecraft/minecraft_fixture.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MinecraftPath : public mctest::MinecraftTest {
 protected:
  // The environment has to be complete before start_host, since a child process gets its copy when
  // it is launched.
  MinecraftPath() {
    const fs::path home = machine_.path() / "jdk-21";
    mctest::write_java_stand_in(home / "bin" / "java.exe", 21);
    // The host inherits these: its Java is found through JAVA_HOME, and the Forge installer
    // stand-in learns what to install from its environment.
    setenv("JAVA_HOME", home.c_str(), 1);
    // The version here, 1.20.1-47.2.0, must match the recommended promotion and the installer's
    // address in serve_the_services, as well as the libraries path the test looks for.
    setenv("STAND_IN_FORGE_SETUP", "modern\n1.20.1-47.2.0", 1);
    serve_the_services();
  }

  // The Vanilla server is stopped while the host can still answer, then the host's tree is ended.
  // The stop's answer is dropped because the test may have stopped the server already, or never
  // started it.
  ~MinecraftPath() override {
    if (host_) {
      if (client_) (void)invoke("stop_server", {{"name", "Vanilla"}});
      host_->end_tree();
      host_->wait();
    }
    unsetenv("STAND_IN_FORGE_SETUP");
  }

  void serve_the_services() {
    server_jar_ = mctest::read_file(STAND_IN_SERVER_JAR);
    const std::string record = services_.url("/v1/packages/ab/1.21.4.json");
    // Only 1.21.4 has a record behind its address. The snapshot is there to be filtered out: the
    // expected list is 1.21.4, 1.21.3.
    services_.set_json("/mc/game/version_manifest_v2.json",
                       {{"latest", {{"release", "1.21.4"}, {"snapshot", "25w02a"}}},
                        {"versions", json::array({
                                         {{"id", "25w02a"}, {"type", "snapshot"}, {"url", services_.url("/none")}},
                                         {{"id", "1.21.4"}, {"type", "release"}, {"url", record}},
                                         {{"id", "1.21.3"}, {"type", "release"}, {"url", services_.url("/none")}},
                                     })}});
    services_.set_json("/v1/packages/ab/1.21.4.json",
                       {{"id", "1.21.4"},
                        {"downloads",
                         {{"server",
                           {{"sha1", mctest::sha1_hex(server_jar_)},
                            {"size", server_jar_.size()},
                            {"url", services_.url("/v1/objects/cd/server.jar")}}}}}});
    services_.set("/v1/objects/cd/server.jar", {200, server_jar_, "application/java-archive"});

    // Versions come grouped by family; the expected answer is the flat list 1.21.4, 1.21.3,
    // 1.20.6, in this order.
    services_.set("/v3/projects/paper",
                  {200, R"({"project": {"id": "paper", "name": "Paper"},
                            "versions": {"1.21": ["1.21.4", "1.21.3"], "1.20": ["1.20.6"]}})"});
    services_.set_json("/v3/projects/paper/versions/1.21.4/builds",
                       json::array({{{"id", 232},
                                     {"channel", "STABLE"},
                                     {"downloads",
                                      {{"server:default",
                                        {{"name", "paper-1.21.4-232.jar"},
                                         {"checksums", {{"sha256", mctest::sha256_hex(server_jar_)}}},
                                         {"size", server_jar_.size()},
                                         {"url", services_.url("/v1/objects/paper-232.jar")}}}}}}}));
    services_.set("/v1/objects/paper-232.jar", {200, server_jar_, "application/java-archive"});

    // The first entry is marked unstable, so only 1.21.4 may reach the Fabric list.
    services_.set("/v2/versions/game",
                  {200, R"([{"version": "25w02a", "stable": false}, {"version": "1.21.4", "stable": true}])"});
    services_.set("/v2/versions/loader/1.21.4", {200, R"([{"loader": {"version": "0.16.9", "stable": true}}])"});
    services_.set("/v2/versions/installer", {200, R"([{"version": "1.0.1", "stable": true}])"});
    // The path joins the game, loader and installer versions from the three answers above;
    // changing one of them means changing it here too.
    services_.set("/v2/versions/loader/1.21.4/0.16.9/1.0.1/server/jar", {200, server_jar_, "application/java-archive"});

    // Latest and recommended differ on purpose: only the installer of 47.2.0 is served, so a host
    // that picked 47.3.0 would find no download.
    services_.set("/net/minecraftforge/forge/promotions_slim.json",
                  {200, R"({"homepage": "https://files.minecraftforge.net/",
                            "promos": {"1.20.1-latest": "47.3.0", "1.20.1-recommended": "47.2.0"}})"});
    services_.set("/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                  {200, mctest::read_file(STAND_IN_FORGE_INSTALLER_JAR), "application/java-archive"});
  }

  void start_host() {
    platform::ProcessRequest request;
    request.program = ZELVIN_TESTHOST_BIN;
    request.args = {"--root", root_.root().string(), "--services-base", services_.tls().base_url(),
                    "--ca-bundle", services_.tls().ca_bundle().string(), "--stop-grace", "600"};
    request.stderr_mode = platform::Stream::Inherit;
    testkit::StartedHost started = testkit::start_serving(std::move(request));
    host_.emplace(std::move(started.child));
    host_out_.emplace(std::move(started.out));
    token_ = started.token;
    client_.emplace("127.0.0.1", started.port);
    // Leaves time for creations that run an installer and for a real JVM, yet is far below the
    // stop grace: a stop that waited out its 600 s would end here without an answer.
    client_->set_read_timeout(120s);
  }

  // The call's answer, {"ok": ..., "value"|"error": ...}; null when no answer came.
  json invoke(const std::string& cmd, const json& args) {
    return testkit::call_host(*client_, token_, cmd, args);
  }

  // The call's value, failing the test when it answered an error.
  json value_of(const std::string& cmd, const json& args) {
    return testkit::answer_value(invoke(cmd, args), cmd);
  }

  // Keyed by name, so comparisons don't depend on the order in which the host lists its servers.
  std::map<std::string, std::string> statuses() {
    std::map<std::string, std::string> out;
    for (const json& record : value_of("list_servers", json::object())) {
      out[record.value("name", "")] = record.value("status", "");
    }
    return out;
  }

  // Console lines gathered through get_server_logs until one contains `text`.
  bool console_shows(const std::string& text) {
    // Lines from every poll stay in console_ and the search starts again from the first. Text that
    // arrived during an earlier wait is therefore found at once, such as the JVM options after the
    // wait for "Done (".
    return mctest::eventually(
        [&] {
          const json lines = value_of("get_server_logs", {{"name", "Vanilla"}});
          for (const json& line : lines) console_.push_back(line.get<std::string>());
          for (const std::string& line : console_) {
            if (line.find(text) != std::string::npos) return true;
          }
          return false;
        },
        30s);
  }

  // The bytes served for the three jar downloads, kept to compare with what lands on disk.
  std::string server_jar_;
  std::optional<platform::Child> host_;
  std::optional<platform::PipeReader> host_out_;
  std::optional<httplib::Client> client_;
  std::string token_;
  std::vector<std::string> console_;
};

TEST_F(MinecraftPath, CreateRunAndConfigureThroughTheTestHost) {
  // A fatal assertion inside a helper only leaves that helper; this wrapper ends the test as well,
  // before client_ is used empty.
  ASSERT_NO_FATAL_FAILURE(start_host());

  const std::pair<const char*, json> lists[] = {
      {"get_minecraft_versions", json::array({"1.21.4", "1.21.3"})},
      {"get_paper_versions", json::array({"1.21.4", "1.21.3", "1.20.6"})},
      {"get_fabric_versions", json::array({"1.21.4"})},
      {"get_forge_versions", json::array({"1.20.1"})},
  };
  for (const auto& [cmd, want] : lists) EXPECT_EQ(value_of(cmd, json::object()), want) << cmd;

  // Each type doubles as the server's name and folder. Forge takes 1.20.1, the only game version
  // its promotions offer.
  const std::pair<const char*, const char*> servers[] = {
      {"Vanilla", "1.21.4"}, {"Paper", "1.21.4"}, {"Fabric", "1.21.4"}, {"Forge", "1.20.1"}};
  for (const auto& [type, version] : servers) {
    const json config = {{"name", type},        {"game", "minecraft"}, {"version", version},
                         {"server_type", type}, {"ram", 1},            {"max_players", 20}};
    const json created = value_of("create_server", {{"config", config}});
    // Checked first because get<std::string>() throws on a value of another type.
    ASSERT_TRUE(created.is_string()) << type << " " << created.dump();
    EXPECT_EQ(created.get<std::string>(), "success:" + (root_.servers() / type).string());
  }
  // Creating a server must not start it.
  EXPECT_EQ(statuses(), (std::map<std::string, std::string>{
                            {"Vanilla", "offline"}, {"Paper", "offline"}, {"Fabric", "offline"}, {"Forge", "offline"}}));
  EXPECT_EQ(mctest::read_file(root_.servers() / "Paper" / "server.jar"), server_jar_);
  EXPECT_EQ(mctest::read_file(root_.servers() / "Fabric" / "server.jar"), server_jar_);
  // Nothing serves this file as a download: it shows that the installer was run and not merely
  // fetched.
  EXPECT_TRUE(fs::exists(root_.servers() / "Forge" / "libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt"));

  const fs::path vanilla = root_.servers() / "Vanilla";
  // Fatal, unlike the two comparisons above, because the rest of the test runs this jar.
  ASSERT_EQ(mctest::read_file(vanilla / "server.jar"), server_jar_);
  const json started = value_of("start_server", {{"name", "Vanilla"}});
  // Compared by its beginning only, as the PID changes from run to run.
  ASSERT_TRUE(started.is_string() && started.get<std::string>().starts_with("Serveur \"Vanilla\" démarré (PID: "))
      << started.dump();
  EXPECT_EQ(statuses()["Vanilla"], "online");
  ASSERT_TRUE(console_shows("Done (")) << ::testing::PrintToString(console_);
  // The config's "ram" of 1 becomes both the maximum and the initial heap, 1G each.
  EXPECT_TRUE(console_shows("JVM options: -Xmx1G -Xms1G")) << ::testing::PrintToString(console_);

  EXPECT_EQ(value_of("send_console_command", {{"name", "Vanilla"}, {"command", "say bonjour"}}), json("ok"));
  // The server's reply proves the round trip: the command reached its input and the answer came
  // back through the log.
  EXPECT_TRUE(console_shows("Unknown command: say bonjour")) << ::testing::PrintToString(console_);

  // The stop waits for the server to save and exit, and no longer: the host gives every
  // server a 10 min grace, and this stop ends far sooner than that.
  const auto stop_began = std::chrono::steady_clock::now();
  EXPECT_EQ(value_of("stop_server", {{"name", "Vanilla"}}), json("Serveur \"Vanilla\" arrêté."));
  EXPECT_LT(std::chrono::steady_clock::now() - stop_began, 120s) << "the stop waited out its grace";
  // Shows that the server went through its own shutdown instead of being killed.
  EXPECT_EQ(mctest::read_file(vanilla / "stopped.txt"), "saved\n");
  EXPECT_EQ(statuses()["Vanilla"], "offline");

  const json settings = value_of("get_server_settings", {{"name", "Vanilla"}});
  EXPECT_EQ(settings["server-name"], "Vanilla");
  // Settings are read back as text: the number 20 given at creation is now "20".
  EXPECT_EQ(settings["max-players"], "20");
  EXPECT_EQ(value_of("update_server_settings",
                     {{"name", "Vanilla"}, {"settings", {{"max-players", 12}, {"motd", "Salut à tous"}, {"pvp", false}}}}),
            json("ok"));
  const std::string properties = mctest::read_file(vanilla / "server.properties");
  // The line breaks on both sides make each match a whole line, so max-players=120 would not pass
  // for 12. The server-name line was not part of the update and must survive it.
  for (const char* line :
       {"\r\nmax-players=12\r\n", "\r\nmotd=Salut à tous\r\n", "\r\npvp=false\r\n", "\r\nserver-name=Vanilla\r\n"}) {
    EXPECT_NE(properties.find(line), std::string::npos) << line << " in\n" << properties;
  }
  const json reread = value_of("get_server_settings", {{"name", "Vanilla"}});
  EXPECT_EQ(reread["max-players"], "12");
  EXPECT_EQ(reread["motd"], "Salut à tous");
  // The same number of keys as before: the update replaced values without adding a second entry or
  // dropping others.
  EXPECT_EQ(reread.size(), settings.size());
}

}  // namespace
}  // namespace zelvin
