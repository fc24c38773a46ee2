// A Minecraft server started the way the page starts it, with a real JVM running the
// stand-in server: memory options, console, a command, stop and crash.
#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include "core/environment.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MinecraftStart : public mctest::MinecraftTest {
 protected:
  MinecraftStart() {
    const fs::path home = machine_.path() / "jdk-21";
    mctest::write_java_stand_in(home / "bin" / "java.exe", 21);
    // The base constructor has just cleared JAVA_HOME, so this has to come after it.
    testkit::set_env_var("JAVA_HOME", core::path_text(home));
    // The current environment is copied and changed in one field, which keeps the service address
    // and certificates that the base fixture put there.
    core::Environment env = core::environment();
    env.waits.minecraft_stop_grace = 120s;  // a bound only: the stop ends when the server has
    core::set_environment(env);
  }

  ~MinecraftStart() override {
    // A failed ASSERT leaves a test early with its server still running. This destructor runs
    // before the base members go, so the servers are stopped while their folders still exist.
    for (const std::string& name : process::running_server_names()) (void)process::stop_server(name);
  }

  fs::path make_server(const std::string& name, json meta) {
    const fs::path folder = server_folder(name);
    // Name and status are set over whatever the test passed, so a test gives only the fields it is
    // about.
    meta["name"] = name;
    meta["status"] = "offline";
    EXPECT_TRUE(core::write_meta(folder, meta));
    mctest::write_file(folder / "server.jar", mctest::stand_in_server_jar());
    return folder;
  }

  std::string status_of(const std::string& name) {
    core::MetaRead read = core::read_meta(root_.servers() / name);
    const json* meta = std::get_if<json>(&read);
    // An unreadable record or one without a status gives "", which equals neither "online" nor
    // "offline", so ended keeps polling.
    return meta && meta->contains("status") ? meta->at("status").get<std::string>() : "";
  }

  // Console lines gathered until one contains `text` (or the deadline).
  bool console_shows(const std::string& name, const std::string& text) {
    return mctest::eventually([&] {
      auto lines = process::get_server_logs(name);
      // Logs that can't be had yet count as not shown, and the next poll asks again.
      if (!lines) return false;
      for (const json& line : *lines) seen_.push_back(line.get<std::string>());
      for (const std::string& line : seen_) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  bool ended(const std::string& name) {
    // The process ending and the record being updated are separate events; checking just one could
    // let a test go on too early.
    return mctest::eventually([&] { return !process::is_running(name) && status_of(name) == "offline"; });
  }

  // Kept between calls, so a line gathered while waiting for one text is still found when a later
  // call looks for another. It isn't split by server.
  std::vector<std::string> seen_;
};

TEST_F(MinecraftStart, RunsJavaDirectlyShowsTheConsoleTakesCommandsAndStops) {
  const fs::path folder = make_server("Survie", {{"game", "minecraft"}, {"version", "1.21.4"}, {"ram", 1}});

  auto started = process::start_server("Survie", false);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->get<std::string>().starts_with("Serveur \"Survie\" démarré (PID: ")) << started->dump();
  EXPECT_EQ(status_of("Survie"), "online");

  // An ASSERT, because the command and the stop that follow make sense only with a server that is
  // up.
  ASSERT_TRUE(console_shows("Survie", "Done (")) << ::testing::PrintToString(seen_);
  EXPECT_TRUE(console_shows("Survie",
                            "JVM options: -Xmx1G -Xms1G -XX:+UseG1GC -XX:+UnlockExperimentalVMOptions "
                            "-XX:MaxGCPauseMillis=100"));
  EXPECT_TRUE(console_shows("Survie", "Arguments: nogui"));

  auto sent = process::send_console_command("Survie", "say bonjour");
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_TRUE(console_shows("Survie", "Unknown command: say bonjour")) << ::testing::PrintToString(seen_);

  const auto before = std::chrono::steady_clock::now();
  auto stopped = process::stop_server("Survie");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, "Serveur \"Survie\" arrêté.");
  // The grace period is 120 s, so finishing in under 60 s shows that the stop did not simply wait
  // it out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 60s) << "the stop ends once the server has";
  EXPECT_EQ(mctest::read_file(folder / "stopped.txt"), "saved\n") << "the server had its time to save";
  EXPECT_TRUE(ended("Survie"));
}

TEST_F(MinecraftStart, ACrashOrAJvmThatWontStartGoesOffline) {
  make_server("Crash", {{"version", "1.21.4"}, {"ram", 1}});
  ASSERT_TRUE(process::start_server("Crash", false));
  ASSERT_TRUE(console_shows("Crash", "Done ("));
  ASSERT_TRUE(process::send_console_command("Crash", "crash"));
  // Nobody calls stop_server here: the record must go offline by itself once the process has died.
  EXPECT_TRUE(ended("Crash"));

  make_server("Zero", {{"version", "1.21.4"}, {"ram", 0}});
  auto started = process::start_server("Zero", false);
  // The start is expected to succeed even with 0 GB of memory, since launching the process works;
  // the failure shows only afterwards, as a server that goes offline.
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(ended("Zero"));
}

TEST_F(MinecraftStart, AFolderWithoutServerJarStartsNothing) {
  make_server("Vide", {{"version", "1.21.4"}});
  fs::remove(root_.servers() / "Vide" / "server.jar");
  // With no Java to find either, the error must still be the one about server.jar. Version 1.21.4
  // needs Java 21, so the zero hits on that asset path show that the jar is checked before any JDK
  // is looked up online.
  testkit::set_env_var("JAVA_HOME", std::nullopt);
  auto started = process::start_server("Vide", false);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "server.jar manquant pour \"Vide\".");
  EXPECT_EQ(services_.hits("/v3/assets/latest/21/hotspot"), 0);
  EXPECT_FALSE(process::is_running("Vide"));
  EXPECT_EQ(status_of("Vide"), "offline");
}

}  // namespace
}  // namespace zelvin::minecraft
