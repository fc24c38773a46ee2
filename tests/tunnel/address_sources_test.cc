// Where the public address comes from: the account interface, the agent's local
// interface, the agent's files and the cache, in that order; and the status object.
#include <gtest/gtest.h>

#include "core/json_text.h"
#include "core/server_paths.h"
#include "tests/tunnel/tunnel_fixture.h"
#include "tunnel/playit_status.h"
#include "tunnel/tunnel_address.h"

namespace zelvin::tunneltest {
namespace {

using tunnel::get_playit_status;
using tunnel::get_playit_tunnel_address;

constexpr const char* SECRET = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

json rundata(const std::string& domain) {
  return {{"status", "success"},
          {"data",
           {{"agent_id", "x"},
            {"tunnels",
             {{{"name", "mc"},
               {"tunnel_type", "minecraft-java"},
               {"assigned_domain", domain},
               {"custom_domain", nullptr},
               {"port", {{"from", 41000}, {"to", 41000}}},
               {"local_port", 25565},
               {"disabled", nullptr}}}}}}};
}

class AddressSources : public TunnelFixture {};

TEST_F(AddressSources, AccountRepliesAndTheRequestThatAsksThem) {
  write_secret(SECRET);
  struct Case {
    int status;
    json body;
    std::string address;
  };
  const Case cases[] = {
      {200, rundata("ab.gl.joinmc.link"), "ab.gl.joinmc.link"},
      {200, {{"status", "fail"}, {"data", "AgentNotFound"}}, ""},
      {200, {{"status", "error"}, {"data", {{"type", "auth"}, {"message", "InvalidAgentKey"}}}}, ""},
      {429, rundata("limited.gl.joinmc.link"), ""},
      // A redirect is answered, not followed: the secret goes to the given address only.
      {307, rundata("moved.gl.joinmc.link"), ""},
  };
  for (const Case& c : cases) {
    fs::remove(playit_dir() / "tunnel_address.txt");
    account_.answer(c.status, c.body);
    const int before = account_.hits();
    EXPECT_EQ(get_playit_tunnel_address(), c.address) << c.status << " " << c.body.dump();
    EXPECT_EQ(account_.hits(), before + 1) << c.status;
    EXPECT_EQ(account_.authorization(), std::string("Agent-Key ") + SECRET);
    EXPECT_EQ(account_.body(), "{}");
  }
}

TEST_F(AddressSources, ASecretThatIsNotHexIsNeverSent) {
  account_.answer(200, rundata("ab.gl.joinmc.link"));
  for (const std::string secret : {"ab\rX-Injected: 1", "not hex", "0a1b 2c"}) {
    write_secret(secret);
    EXPECT_EQ(get_playit_tunnel_address(), "") << secret;
  }
  EXPECT_EQ(account_.hits(), 0);
}

TEST_F(AddressSources, InOrderWithTheCacheWrittenByTheInterfacesOnly) {
  fs::create_directories(playit_dir());
  const fs::path cache = playit_dir() / "tunnel_address.txt";
  write_secret(SECRET);

  account_.answer(200, rundata("account.gl.joinmc.link"));
  local_.answer("/status", 200, R"({"address":"local.gl.joinmc.link"})");
  EXPECT_EQ(get_playit_tunnel_address(), "account.gl.joinmc.link");
  EXPECT_EQ(read_file(cache), "account.gl.joinmc.link");
  EXPECT_EQ(local_.hits(), 0);

  // The account has nothing: the local interface, asked path after path.
  account_.answer(200, {{"status", "success"}, {"data", {{"tunnels", json::array()}}}});
  local_.answer("/tunnels", 500, "local.ply.gg:1");
  EXPECT_EQ(get_playit_tunnel_address(), "local.gl.joinmc.link");
  EXPECT_EQ(read_file(cache), "local.gl.joinmc.link");
  EXPECT_EQ(local_.hits(), 3);  // /tunnel (404), /tunnels (500), /status

  // Interfaces silent: the agent's files, without touching the cache.
  local_.answer("/status", 404, "");
  write_file(local_app_data() / "playit" / "tunnels.json", R"({"t":[{"ip":"9.8.7.6:25565"}]})");
  write_file(local_app_data() / "playit" / "notes.txt", "other.ply.gg");
  EXPECT_EQ(get_playit_tunnel_address(), "9.8.7.6:25565");
  EXPECT_EQ(read_file(cache), "local.gl.joinmc.link");

  // Nothing else: the cache, trimmed; "" without it.
  fs::remove(local_app_data() / "playit" / "tunnels.json");
  write_file(cache, "  cached.ply.gg:4000 \n");
  EXPECT_EQ(get_playit_tunnel_address(), "cached.ply.gg:4000");
  fs::remove(cache);
  EXPECT_EQ(get_playit_tunnel_address(), "");

  // Without a secret the account is not asked at all.
  fs::remove(local_app_data() / "playit_gg" / "playit.toml");
  const int asked = account_.hits();
  EXPECT_EQ(get_playit_tunnel_address(), "");
  EXPECT_EQ(account_.hits(), asked);
}

// A text cut for a failure message: a wrong answer may be megabytes long.
std::string shown(const std::string& text) { return text.size() > 100 ? text.substr(0, 100) + "..." : text; }

// Whatever a source names that is no address counts as no address: the next source is
// asked, and the cache keeps the last address.
TEST_F(AddressSources, WhatIsNoAddressIsNeitherCachedNorAnswered) {
  const fs::path cache = playit_dir() / "tunnel_address.txt";
  const std::string old = "old.ply.gg:4000";
  write_file(cache, old);
  write_secret(SECRET);
  const std::string password_link = "https://u:PASSWORD@ab.gl.joinmc.link";

  // The account: no domain of the tunnel, nor anything else in the reply, is an address.
  json reply = rundata("ab.gl.joinmc.link\nEvil: 1");
  reply["data"]["tunnels"][0]["custom_domain"] = std::string(20 << 20, 'a') + ".joinmc.link";
  reply["data"]["note"] = password_link;
  account_.answer(200, reply);
  EXPECT_EQ(shown(get_playit_tunnel_address()), old);
  EXPECT_EQ(shown(read_file(cache)), old);
  // A custom domain that is no address counts as none: the assigned domain.
  reply = rundata("ab.gl.joinmc.link");
  reply["data"]["tunnels"][0]["custom_domain"] = password_link;
  account_.answer(200, reply);
  EXPECT_EQ(get_playit_tunnel_address(), "ab.gl.joinmc.link");
  EXPECT_EQ(read_file(cache), "ab.gl.joinmc.link");
  write_file(cache, old);

  // The local interface, on each path.
  account_.answer(200, {{"status", "success"}, {"data", {{"tunnels", json::array()}}}});
  local_.answer("/tunnel", 200, R"({"address":"u:PASSWORD@local.gl.joinmc.link"})");
  local_.answer("/tunnels", 200, "tunnel: " + password_link + "/");
  local_.answer("/status", 200, "tunnel \x1b[1mlocal.gl.joinmc.link\x1b[0m");
  local_.answer("/", 200, R"({"tunnel_ip":"\u001b[2J9.8.7.6:25565"})");
  const int asked = local_.hits();
  EXPECT_EQ(shown(get_playit_tunnel_address()), old);
  EXPECT_EQ(local_.hits(), asked + 4);
  EXPECT_EQ(shown(read_file(cache)), old);

  // The agent's files, line by line and as JSON.
  for (const char* path : {"/tunnel", "/tunnels", "/status", "/"}) local_.answer(path, 404, "");
  write_file(local_app_data() / "playit_gg" / "state.toml",
             "domain = \"PASSWORD@files.example.net\"\ntunnel = '" + password_link + "'\n");
  write_file(local_app_data() / "playit" / "tunnels.json", R"({"t":[{"ip":"evil\n9.8.7.6:25565"}]})");
  EXPECT_EQ(shown(get_playit_tunnel_address()), old);

  // A cache that holds no address is read as none, by both commands.
  fs::remove(local_app_data() / "playit_gg" / "state.toml");
  fs::remove(local_app_data() / "playit" / "tunnels.json");
  for (const std::string& planted : {password_link, std::string("a.ply.gg\nb.ply.gg"), std::string(1 << 20, 'a')}) {
    write_file(cache, planted);
    EXPECT_EQ(shown(get_playit_tunnel_address()), "") << shown(planted);
    EXPECT_EQ(shown(get_playit_status()["tunnel_address"].get<std::string>()), "") << shown(planted);
  }
}

TEST_F(AddressSources, TheSecretIsFoundInItsFilesInOrder) {
  account_.answer(200, rundata("ab.gl.joinmc.link"));
  write_file(roaming_app_data() / "playit_gg" / "config.toml", "agent_secret = 'ffff'\n");
  write_file(playit_dir() / "playit.toml", "secret_key = \"eeee\"\n");
  EXPECT_EQ(get_playit_tunnel_address(), "ab.gl.joinmc.link");
  EXPECT_EQ(account_.authorization(), "Agent-Key ffff");
  write_file(local_app_data() / "playit_gg" / "config.toml", "secret_key=\ninvalid = \xff\n");
  write_file(local_app_data() / "playit_gg" / "playit.toml", "secret_key = \"dddd\"\n");
  EXPECT_EQ(get_playit_tunnel_address(), "ab.gl.joinmc.link");
  EXPECT_EQ(account_.authorization(), "Agent-Key dddd");
}

class PlayitStatus : public TunnelFixture {
 protected:
  // tasklist lists the agent when `running` is true; each run is logged.
  void tasklist_shows(bool running) {
    programs_.add("tasklist", "append " + core::path_text(log("tasklist")) + " {args}\n" +
                                  (running ? "out playit.exe                    4242 Console    1    12 345 K"
                                           : "out INFO: No tasks are running which match the specified criteria."));
  }
};

TEST_F(PlayitStatus, WithoutTheAgent) {
  tasklist_shows(true);
  json status = get_playit_status();
  EXPECT_EQ(core::render_compact(status),
            R"({"configured":false,"exe_present":false,"port":25565,"running":false,"tunnel_address":""})");
  EXPECT_FALSE(fs::exists(log("tasklist")));

  // A secret left by an earlier installation, and an address from the agent's files.
  write_secret(SECRET);
  write_file(local_app_data() / "playit_gg" / "state.toml", "domain = \"files.example.net\"\n");
  status = get_playit_status();
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["tunnel_address"], "files.example.net");
  EXPECT_EQ(status.dump().find(SECRET), std::string::npos);
  EXPECT_FALSE(fs::exists(log("tasklist")));
  EXPECT_EQ(account_.hits(), 0);
}

TEST_F(PlayitStatus, AnswersNoTextThatIsNoAddress) {
  write_file(playit_dir() / "playit.exe", "agent");
  tasklist_shows(true);
  local_.answer("/tunnel", 200, "tunnel: u:PASSWORD@local.gl.joinmc.link");
  write_file(local_app_data() / "playit_gg" / "state.toml", "domain = \"PASSWORD@files.example.net\"\n");
  write_file(playit_dir() / "tunnel_address.txt", "https://u:PASSWORD@cached.ply.gg");
  const json status = get_playit_status();
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["tunnel_address"], "");
  EXPECT_EQ(local_.hits(), 4);
}

TEST_F(PlayitStatus, WithTheAgentPresent) {
  write_file(playit_dir() / "playit.exe", "agent");
  write_file(playit_dir() / "tunnel_address.txt", " cached.ply.gg:4000\n");
  local_.answer("/tunnel", 200, "tunnel: local.gl.joinmc.link");

  // Not running: the local interface is not asked; the cache answers.
  tasklist_shows(false);
  json status = get_playit_status();
  EXPECT_EQ(core::render_compact(status),
            R"({"configured":false,"exe_present":true,"port":25565,"running":false,"tunnel_address":"cached.ply.gg:4000"})");
  EXPECT_EQ(read_file(log("tasklist")), "/FI IMAGENAME eq playit.exe /NH\n");
  EXPECT_EQ(local_.hits(), 0);

  // Running: the local interface answers, and the cache keeps its content.
  tasklist_shows(true);
  status = get_playit_status();
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["tunnel_address"], "local.gl.joinmc.link");
  EXPECT_EQ(read_file(playit_dir() / "tunnel_address.txt"), " cached.ply.gg:4000\n");

  // A folder of the agent's name counts as present; a tasklist that can't run, as stopped.
  fs::remove(playit_dir() / "playit.exe");
  fs::create_directories(playit_dir() / "playit.exe");
  fs::remove(programs_.bin() / testkit::program_file_name("tasklist"));
  status = get_playit_status();
  EXPECT_EQ(status["exe_present"], true);
  EXPECT_EQ(status["running"], false);
}

}  // namespace
}  // namespace zelvin::tunneltest
