// The ARK and Palworld path driven from outside: the built test host on a temporary root,
// with loopback stand-ins of the SteamCMD archive and the runtime installers, and stand-ins
// of reg, powershell, cmd, SteamCMD and both game servers. Both servers created with their
// progress followed, the Palworld one run in the foreground and the ARK one in the
// background, and their settings read and saved.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "platform/process.h"
#include "tests/testhost/serving_host.h"
#include "steam/runtime_prerequisites.h"
#include "steam/steamcmd.h"
#include "tests/steam/steam_fixture.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using steamtest::read_file;

// A game server stand-in: says it is up with its arguments, then echoes its input until
// "stop". `log` set: it writes there (ARK) instead of its standard output.
std::string game_server(const std::string& log) {
  std::string out = log.empty() ? "" : "mkdir -p \"$(dirname " + log + ")\"; exec >> " + log + "\n";
  return out + "echo \"stand-in up: $*\"\n"
               "while read -r line; do [ \"$line\" = stop ] && exit 0; echo \"got $line\"; done";
}

class SteamPath : public steamtest::SteamTest {
 protected:
  SteamPath() {
    steamtest::write_script(machine_.path() / "PalServer.exe", game_server(""));
    steamtest::write_script(machine_.path() / "ShooterGameServer.exe",
                            game_server("ShooterGame/Saved/Logs/ShooterGame.log"));
    const std::string m = machine_.path().string();
    const std::string install =
        "case $app in\n"
        "  2394010) cp '" + m + "/PalServer.exe' \"$dir/PalServer.exe\" ;;\n"
        "  376030) mkdir -p \"$dir/ShooterGame/Binaries/Win64\"; cp '" + m +
        "/ShooterGameServer.exe' \"$dir/ShooterGame/Binaries/Win64/\" ;;\n"
        "esac\n";
    // The first run updates SteamCMD itself and ends with 8. Each stage the test watches
    // holds until the test has seen it through the page's polling (see create()).
    const std::string body =
        steamtest::steamcmd_body("8 0", "[ $code = 0 ] && { hold done-$n; " + install + "}", go());
    downloads_.set(steam::STEAMCMD_ARCHIVE_PATH, steamtest::steamcmd_zip(body));
    answer_reg("    Installed    REG_DWORD    0x0");
    fs::create_directories(go());
  }

  // The go files that let the stand-ins past their holds.
  fs::path go() const { return machine_.path() / "go"; }

  // The installers hold, then keep the progress record they find, to show the stage they
  // ran at.
  void serve_installers(const std::string& server) {
    const std::string m = machine_.path().string();
    const std::string copy_progress = "cp '" + (root_.servers() / server / "install_progress.json").string() + "' ";
    const auto hold = [&](const std::string& name) {
      return "i=0; while [ ! -e '" + (go() / name).string() + "' ] && [ $i -lt 6000 ]; do sleep 0.02; i=$((i + 1)); done; ";
    };
    serve_vcredist(hold("vcredist") + copy_progress + "'" + m + "/at_vcredist.json'; exit 0");
    serve_directx(hold("directx") + copy_progress + "'" + m + "/at_dxsetup.json'; for f in d3dx9_43.dll d3dx11_43.dll "
                  "d3dx10_43.dll; do : > '" + dll_folder().string() + "'/$f; done; exit 0");
  }

  ~SteamPath() override {
    if (host_) {
      for (const char* name : {"Pal", "Arche"}) (void)invoke("stop_server", {{"name", name}});
      host_->end_tree();
      host_->wait();
    }
  }

  void start_host() {
    platform::ProcessRequest request;
    request.program = ZELVIN_TESTHOST_BIN;
    request.args = {"--root", root_.root().string(), "--services-base", downloads_.tls().base_url(),
                    "--ca-bundle", downloads_.tls().ca_bundle().string(), "--system-folder", dll_folder().string()};
    request.stderr_mode = platform::Stream::Inherit;
    testkit::StartedHost started = testkit::start_serving(std::move(request));
    host_.emplace(std::move(started.child));
    host_out_.emplace(std::move(started.out));
    port_ = started.port;
    token_ = started.token;
  }

  json invoke(const std::string& cmd, const json& args) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(120s);
    return testkit::call_host(client, token_, cmd, args);
  }
  json value_of(const std::string& cmd, const json& args) {
    return testkit::answer_value(invoke(cmd, args), cmd);
  }

  // A stage of an install: the stand-in's hold, and the record the page's polling must see
  // while it holds (none: the hold is let past at once).
  struct Stage {
    std::string hold;
    std::optional<std::pair<int, std::string>> shown;
  };

  // create_server, its stages seen in order through the page's polling: each stand-in
  // holds until its stage has been seen, so no stage passes between two polls.
  json create(const json& config, const std::vector<Stage>& stages) {
    serve_installers(config["name"]);
    for (const Stage& stage : stages) {
      if (!stage.shown) steamtest::write_file(go() / stage.hold, "");
    }
    auto created = std::async(std::launch::async, [&] { return invoke("create_server", {{"config", config}}); });
    for (const Stage& stage : stages) {
      if (!stage.shown) continue;
      std::vector<json> seen;
      const bool shown = steamtest::eventually([&] {
        const json progress = value_of("get_install_progress", {{"name", config["name"]}});
        if (progress.is_object() && (seen.empty() || seen.back() != progress)) seen.push_back(progress);
        return progress.is_object() && progress["step"] == stage.shown->first && progress["msg"] == stage.shown->second;
      });
      EXPECT_TRUE(shown) << stage.hold << ": " << stage.shown->first << " " << stage.shown->second << " not among "
                         << ::testing::PrintToString(seen);
      steamtest::write_file(go() / stage.hold, "");
    }
    return created.get();
  }

  std::vector<std::string> console_until(const std::string& name, const std::string& text) {
    std::vector<std::string> lines;
    steamtest::eventually([&] {
      for (const json& line : value_of("get_server_logs", {{"name", name}})) lines.push_back(line);
      return std::find(lines.begin(), lines.end(), text) != lines.end();
    });
    return lines;
  }

  std::string status(const std::string& name) {
    for (const json& record : value_of("list_servers", json::object())) {
      if (record.value("name", "") == name) return record.value("status", "");
    }
    return "";
  }

  std::optional<platform::Child> host_;
  std::optional<platform::PipeReader> host_out_;
  int port_ = 0;
  std::string token_;
};

TEST_F(SteamPath, PalworldAndArkCreatedRunAndConfigured) {
  ASSERT_NO_FATAL_FAILURE(start_host());

  // Palworld: SteamCMD fetched, its self-update retried, the runtimes installed.
  const json created = create({{"name", "Pal"}, {"game", "palworld"}, {"max_players", 8}, {"capture_rate", 2}},
                              {{"vcredist", {{5, "Vérification des prérequis (VCRedist)..."}}},
                               {"directx", {{11, "Installation DirectX Runtime (~95 Mo, 1-2 min)..."}}},
                               {"start-1", {{16, "⚙ Initialisation SteamCMD (tentative 1)..."}}},
                               {"dl-1", std::nullopt},
                               {"start-2", {{15, "⟳ Tentative 2/3 (SteamCMD code 8, normal au 1er lancement)..."}}},
                               {"dl-2", {{20, "⬇ Téléchargement Palworld (~3 Go) en cours..."}}},
                               {"done-2", {{84, "✓ Téléchargement terminé !"}}}});
  ASSERT_EQ(created, (json{{"ok", true}, {"value", "success:" + (root_.servers() / "Pal").string()}})) << created;
  EXPECT_EQ(json::parse(read_file(machine_.path() / "at_vcredist.json"))["step"], 5);
  EXPECT_EQ(json::parse(read_file(machine_.path() / "at_dxsetup.json"))["step"], 11);
  EXPECT_EQ(value_of("get_install_progress", {{"name", "Pal"}}), json(nullptr));
  EXPECT_EQ(read_file(root_.root() / "dx_installed.marker"), "ok");
  EXPECT_EQ(status("Pal"), "offline");
  const fs::path pal = root_.servers() / "Pal";
  const std::string ini = read_file(pal / "Pal/Saved/Config/WindowsServer/PalWorldSettings.ini");
  EXPECT_NE(ini.find(",ServerPlayerMaxNum=8,PalCaptureRate=2.000000,"), std::string::npos) << ini;

  // It runs in the foreground of its script, its output in the console.
  ASSERT_TRUE(value_of("start_server", {{"name", "Pal"}}).is_string());
  const std::string up =
      "stand-in up: -players=8 -servername=Pal -ServerDescription=Serveur Palworld heberge par "
      "Zelvin -adminpassword=TrivonKalex590 -port=8211 -useperfthreads -NoAsyncLoadingThread -UseMultithreadForDS "
      "-log -nosteam";
  const std::vector<std::string> pal_console = console_until("Pal", up);
  EXPECT_EQ(pal_console.back(), up) << ::testing::PrintToString(pal_console);
  EXPECT_EQ(status("Pal"), "online");
  EXPECT_EQ(value_of("stop_server", {{"name", "Pal"}}), json("Serveur \"Pal\" arrêté."));
  EXPECT_TRUE(steamtest::eventually([&] { return status("Pal") == "offline"; }));

  // ARK: SteamCMD and DirectX are there already; Visual C++ now is too.
  answer_reg("    Installed    REG_DWORD    0x1");
  const json ark = create({{"name", "Arche"}, {"game", "ark"}, {"map", "TheCenter"}},
                          {{"start-3", {{16, "⚙ Initialisation SteamCMD (tentative 1)..."}}},
                           {"dl-3", std::nullopt},
                           {"done-3", {{84, "✓ Téléchargement terminé !"}}}});
  ASSERT_EQ(ark, (json{{"ok", true}, {"value", "success:" + (root_.servers() / "Arche").string()}})) << ark;
  EXPECT_EQ(downloads_.hits(steam::STEAMCMD_ARCHIVE_PATH), 1);
  EXPECT_EQ(downloads_.hits(steam::DIRECTX_REDIST_PATH), 1);
  EXPECT_EQ(downloads_.hits(steam::VCREDIST_PATH), 1);
  const fs::path arche = root_.servers() / "Arche";
  EXPECT_NE(read_file(arche / "ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini")
                .find("\n[SessionSettings]\nSessionName=Arche\n"),
            std::string::npos);

  // A log from an earlier run stays out of the console.
  steamtest::write_file(arche / "ShooterGame/Saved/Logs/ShooterGame.log", "old run\n");
  ASSERT_TRUE(value_of("start_server", {{"name", "Arche"}}).is_string());
  const std::string ark_up = "stand-in up: TheCenter?listen?SessionName=Arche?ServerAdminPassword="
                             "TrivonKalex590?RCONEnabled=True?RCONPort=32330?RCONServerGameLogBuffer=600?"
                             "RCONPassword=MervaxQuil847?MaxPlayers=20 -server -log -NoBattlEye -nosteam";
  const std::vector<std::string> console = console_until("Arche", ark_up);
  EXPECT_EQ(console, (std::vector<std::string>{
                         "[Zelvin] ARK démarré en arrière-plan \u2014 logs lus depuis ShooterGame/Saved/Logs/ShooterGame.log",
                         "[Zelvin] Attente de la création du fichier log ARK...", ark_up}));
  EXPECT_EQ(value_of("send_console_command", {{"name", "Arche"}, {"command", "saveworld"}}), json("ok"));
  console_until("Arche", "got saveworld");
  EXPECT_EQ(value_of("stop_server", {{"name", "Arche"}}), json("Serveur \"Arche\" arrêté."));
  EXPECT_TRUE(steamtest::eventually([&] { return status("Arche") == "offline"; }));

  // The Options tab's commands.
  EXPECT_EQ(value_of("get_ark_settings", {{"name", "Arche"}})["map"], "TheCenter");
  const json refused = invoke("update_ark_settings", {{"name", "Arche"}, {"config", {{"admin_password", "x?MaxPlayers=200"}}}});
  EXPECT_EQ(refused, (json{{"ok", false},
                           {"error", "Le champ « mot de passe admin » ne peut pas contenir de « ? » ni de guillemets (\")."}}));
  EXPECT_EQ(value_of("update_ark_settings", {{"name", "Arche"}, {"config", {{"name", "Arche"}, {"max_players", 12}}}}),
            json("ok"));
  EXPECT_NE(read_file(arche / "ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini").find("\nMaxPlayers=12\n"),
            std::string::npos);
  EXPECT_NE(read_file(arche / "start.bat").find("?MaxPlayers=12\""), std::string::npos);
  EXPECT_EQ(value_of("update_server_meta", {{"name", "Arche"}, {"updates", {{"ram", 8}}}}), json("ok"));
  EXPECT_EQ(value_of("get_palworld_settings", {{"name", "Pal"}})["capture_rate"], 2);
  EXPECT_EQ(value_of("update_palworld_settings", {{"name", "Pal"}, {"config", {{"capture_rate", 3}}}}), json("ok"));
  EXPECT_NE(read_file(pal / "Pal/Saved/Config/WindowsServer/PalWorldSettings.ini").find(",PalCaptureRate=3.000000,"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvin
