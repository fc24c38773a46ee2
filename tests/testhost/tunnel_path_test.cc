// The tunnel agent's path driven from outside: the built test host on a temporary root,
// a stand-in agent, stand-ins of tasklist/taskkill/cmd/xdg-open, and loopback stand-ins of
// the account interface and of the agent's local interface.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "platform/process.h"
#include "tests/testhost/serving_host.h"
#include "tests/support/temp_dir.h"
#include "tests/tunnel/tunnel_fixture.h"

namespace zelvin {
namespace {

using namespace std::chrono_literals;
using tunneltest::eventually;
using tunneltest::read_file;
using tunneltest::write_file;
namespace fs = std::filesystem;

void write_program(const fs::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body + "\n");
  fs::permissions(file, fs::perms::owner_all);
}

class TunnelPath : public ::testing::Test {
 protected:
  TunnelPath() {
    const fs::path agents = playit_dir();
    fs::create_directories(agents);
    // The agent: its id in agent-<pid>.pid; without a secret it prints its claim line and
    // keeps writing; with one it just runs.
    write_program(agents / "playit.exe",
                  "echo $$ > agent-$$.pid\n"
                  "if [ -f '" + secret_file().string() + "' ]; then exec sleep 60; fi\n"
                  "printf '\\033[0mVisit link to setup https://playit.gg/claim/5e6f7a8b9c\\n'\n"
                  "while echo tick && echo tick >&2; do echo x >> alive.log; sleep 0.2; done");
    const fs::path bin = dir_.path() / "bin";
    write_program(bin / "tasklist",
                  "for f in '" + agents.string() + "'/agent-*.pid; do\n"
                  "  [ -f \"$f\" ] && kill -0 \"$(cat \"$f\")\" 2>/dev/null && echo 'playit.exe   4242 Console'\n"
                  "done\nexit 0");
    write_program(bin / "taskkill",
                  "for f in '" + agents.string() + "'/agent-*.pid; do\n"
                  "  [ -f \"$f\" ] && kill \"$(cat \"$f\")\" 2>/dev/null; rm -f \"$f\"\ndone");
    write_program(bin / "cmd", "exit 0");
    write_program(bin / "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened().string() + "'");

    platform::ProcessRequest request;
    request.program = ZELVIN_TESTHOST_BIN;
    request.args = {"--root", root().string(), "--services-base", account_.base_url(), "--ca-bundle",
                    account_.ca_bundle().string(), "--playit-local-port", std::to_string(local_.port())};
    request.extra_env = {{"PATH", bin.string() + ":" + std::string(getenv("PATH"))},
                         {"LOCALAPPDATA", (dir_.path() / "Local").string()},
                         {"APPDATA", (dir_.path() / "Roaming").string()}};
    request.stderr_mode = platform::Stream::Inherit;
    testkit::StartedHost started = testkit::start_serving(std::move(request));
    host_.emplace(std::move(started.child));
    out_.emplace(std::move(started.out));
    token_ = started.token;
    client_.emplace("127.0.0.1", started.port);
    client_->set_read_timeout(60s);
  }

  ~TunnelPath() override {
    host_->end_tree();
    host_->wait();
    // The agents outlive the host on purpose; they are ended here by their own ids.
    std::error_code error;
    for (fs::directory_iterator it(playit_dir(), error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with("agent-")) continue;
      platform::ProcessRequest kill;
      kill.program = "kill";
      kill.args = {read_file(it->path()).substr(0, read_file(it->path()).find('\n'))};
      (void)platform::run_to_completion(kill);
    }
  }

  fs::path root() const { return dir_.path() / "root"; }
  fs::path playit_dir() const { return root() / "playit"; }
  fs::path secret_file() const { return dir_.path() / "Local" / "playit_gg" / "playit.toml"; }
  fs::path opened() const { return dir_.path() / "opened.log"; }

  json value_of(const std::string& cmd, const json& args = json::object()) {
    auto res = client_->Post("/invoke", httplib::Headers{{"X-Zelvin-Token", token_}},
                             json{{"cmd", cmd}, {"args", args}}.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << cmd;
    if (!res) return nullptr;
    const json answer = json::parse(res->body);
    EXPECT_EQ(answer.value("ok", false), true) << cmd << " " << res->body;
    return answer.value("value", json());
  }

  testkit::TempDir dir_;
  tunneltest::AccountService account_;
  tunneltest::LocalInterface local_;
  std::optional<platform::Child> host_;
  std::optional<platform::PipeReader> out_;
  std::optional<httplib::Client> client_;
  std::string token_;
};

TEST_F(TunnelPath, ClaimThenStartedAndTheAddressFromEachSource) {
  json status = value_of("get_playit_status");
  EXPECT_EQ(status, json({{"configured", false}, {"exe_present", true}, {"port", 25565}, {"running", false},
                          {"tunnel_address", ""}}));

  // First run: the claim link, opened in the browser, and the agent left running.
  EXPECT_EQ(value_of("setup_playit", {{"showCmd", nullptr}}), "claim:https://playit.gg/claim/5e6f7a8b9c");
  EXPECT_TRUE(eventually([&] { return read_file(opened()) == "https://playit.gg/claim/5e6f7a8b9c\n"; }));
  // It runs on after the call, still writing on both outputs: five more rounds.
  const fs::path rounds = playit_dir() / "alive.log";
  const std::size_t done = read_file(rounds).size();
  EXPECT_TRUE(eventually([&] { return read_file(rounds).size() >= done + 2 * 5; })) << read_file(rounds).size();
  EXPECT_EQ(value_of("get_playit_status")["running"], true);

  // The user claimed it: the agent wrote its secret. The next set-up restarts it.
  write_file(secret_file(), "secret_key = \"00ff00ff\"\n");
  EXPECT_EQ(value_of("setup_playit", {{"showCmd", false}}), "started");
  status = value_of("get_playit_status");
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["running"], true);

  // The address from each source, best first.
  account_.answer(200, {{"status", "success"},
                        {"data",
                         {{"tunnels",
                           {{{"tunnel_type", "minecraft-java"},
                             {"assigned_domain", "friends.gl.joinmc.link"},
                             {"custom_domain", nullptr},
                             {"port", {{"from", 40000}, {"to", 40000}}},
                             {"disabled", nullptr}}}}}}});
  EXPECT_EQ(value_of("get_playit_tunnel_address"), "friends.gl.joinmc.link");
  EXPECT_EQ(account_.authorization(), "Agent-Key 00ff00ff");

  account_.answer(500, json::object());
  local_.answer("/tunnel", 200, R"({"tunnel":{"address":"local.ply.gg:40001"}})");
  EXPECT_EQ(value_of("get_playit_tunnel_address"), "local.ply.gg:40001");
  EXPECT_EQ(value_of("get_playit_status")["tunnel_address"], "local.ply.gg:40001");

  local_.answer("/tunnel", 404, "");
  write_file(dir_.path() / "Local" / "playit_gg" / "tunnels.toml", "domain = \"files.example.net\"\n");
  EXPECT_EQ(value_of("get_playit_tunnel_address"), "files.example.net");
  fs::remove(dir_.path() / "Local" / "playit_gg" / "tunnels.toml");
  EXPECT_EQ(value_of("get_playit_tunnel_address"), "local.ply.gg:40001");  // the cache
  EXPECT_EQ(value_of("get_playit_status")["tunnel_address"], "local.ply.gg:40001");
}

}  // namespace
}  // namespace zelvin
