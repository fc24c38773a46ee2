// The Forge install end to end against loopback stand-ins of the services and of its
// installer: the jar or arguments file it leaves, the launch that follows, how it fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minecraft/install.h"
#include "minecraft/jvm_options.h"
#include "minecraft/launch_plan.h"
#include "minecraft/start_script.h"
#include "tests/minecraft/install_fixture.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

TEST_F(Install, ModernForgeStartsFromItsArgumentsFile) {
  // Both a latest and a recommended build are offered. The paths expected below carry 47.2.0, so
  // the recommended one wins even though it is older.
  serve_forge("1.20.1", {{"1.20.1-latest", "47.3.0"}, {"1.20.1-recommended", "47.2.0"}});
  const fs::path folder = server_folder("Forge & co");
  mctest::write_file(folder / "forge-standin.txt", "modern\n1.20.1-47.2.0\n");
  // The type names both Forge and Paper; Forge decides what is installed. The ampersand in the
  // name has to survive into start.bat.
  const json config = {{"name", "Forge & co"}, {"version", "1.20.1"}, {"server_type", "Forge Paper"}};
  auto done = install_minecraft(config, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "start.bat"), forge_start_bat("Forge & co"));
  // The installer and its logs are cleaned up after a success. There is no server.jar either,
  // because this Forge starts from its arguments file.
  for (const char* gone : {"forge-installer.jar", "forge-installer.jar.log", "installer.log", "server.jar"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  EXPECT_TRUE(fs::is_directory(folder / "mods"));

  auto launch = java_command(folder, "Forge & co", "1.20.1", "Forge Paper", 4);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->program, java_.string());
  // The starting heap is half of the maximum: 4 gives 2 here, and 3 gives 1 in the legacy test,
  // rounded down.
  std::vector<std::string> want = {"-Xmx4G", "-Xms2G"};
  want.insert(want.end(), G1_TUNED_FLAGS.begin(), G1_TUNED_FLAGS.end());
#ifdef _WIN32
  // Forge's arguments file differs by system, and java reads it through the @ prefix. It takes the
  // place of -jar and a jar name.
  want.insert(want.end(), {"@libraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt", "nogui"});
#else
  want.insert(want.end(), {"@libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt", "nogui"});
#endif
  EXPECT_EQ(launch->args, want);
  EXPECT_EQ(launch->working_dir, folder);
}

TEST_F(Install, LegacyForgeJarBecomesServerJar) {
  // Only a latest build exists for this version, so the install falls back to it.
  serve_forge("1.12.2", {{"1.12.2-latest", "14.23.5.2860"}});
  const fs::path folder = server_folder("Old");
  mctest::write_file(folder / "forge-standin.txt", "legacy\n1.12.2-14.23.5.2860\n");
  const json config = {{"name", "Old"}, {"version", "1.12.2"}, {"server_type", "Forge"}, {"ram", 3}};
  auto done = install_minecraft(config, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "forge server jar");
  // The legacy server gets the ordinary Minecraft script, with the java path and the 3 GB of the
  // config, and not the Forge script used for the arguments file.
  EXPECT_EQ(mctest::read_file(folder / "start.bat"), minecraft_start_bat(config, java_.string(), 3).value());

  auto launch = java_command(folder, "Old", "1.12.2", "Forge", 3);
  ASSERT_TRUE(launch) << launch.error();
  std::vector<std::string> want = {"-Xmx3G", "-Xms1G"};
  want.insert(want.end(), BASIC_G1_FLAGS.begin(), BASIC_G1_FLAGS.end());
  want.insert(want.end(), {"-jar", "server.jar", "nogui"});
  EXPECT_EQ(launch->args, want);
}

// A server.jar already there (a re-run over a failed install) stops the Forge jar's
// rename: it keeps its own name.
TEST_F(Install, AForgeJarKeepsItsNameBesideAnExistingServerJar) {
  serve_forge("1.12.2", {{"1.12.2-latest", "14.23.5.2860"}});
  const fs::path folder = server_folder("Again");
  mctest::write_file(folder / "forge-standin.txt", "legacy\n1.12.2-14.23.5.2860\n");
  // Written before the install, so that the rename finds its target taken. The earlier content
  // must come through unchanged.
  mctest::write_file(folder / "server.jar", "earlier jar");
  auto done = install_minecraft({{"version", "1.12.2"}, {"server_type", "Forge"}}, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "earlier jar");
  EXPECT_EQ(mctest::read_file(folder / "forge-1.12.2-14.23.5.2860.jar"), "forge server jar");
}

TEST_F(Install, ForgeFailures) {
  serve_forge("1.20.1", {{"1.20.1-latest", "47.3.0"}});
  const fs::path folder = server_folder("Bad");
  mctest::write_file(folder / "forge-standin.txt", "fail\n1.20.1-47.3.0\n");
  auto failed = install_minecraft({{"version", "1.20.1"}, {"server_type", "Forge"}}, folder);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "L'installeur Forge a échoué (code 1).");
  EXPECT_FALSE(fs::exists(folder / "forge-installer.jar"));
  // After a failure the log stays for whoever looks into it, while the installer itself is
  // removed.
  EXPECT_TRUE(fs::exists(folder / "installer.log"));

  // No build is offered for 1.19.4, so this attempt ends before an installer is run.
  auto unknown = install_minecraft({{"version", "1.19.4"}, {"server_type", "Forge"}}, folder);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Aucun build Forge disponible pour Minecraft 1.19.4.");

  // Neither attempt left a server.jar or an arguments file in the folder, so there is nothing to
  // launch.
  auto no_jar = java_command(folder, "Bad", "1.20.1", "Forge", 4);
  ASSERT_FALSE(no_jar);
  EXPECT_EQ(no_jar.error(), "server.jar manquant pour \"Bad\".");
}

// The Forge installer goes however the install ends: here the ends that come before it
// runs (its failing run is in ForgeFailures), one with an installer left by an earlier run.
TEST_F(Install, TheForgeInstallerGoesOnEveryEnd) {
  serve_forge("1.20.1", {{"1.20.1-latest", "47.3.0"}});
  const std::string installer = "/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar";
  struct Case {
    const char* what;
    const char* version;
    std::string error_start;
    // The count runs over the whole test, so the order of the cases matters: none after the first,
    // one after the second.
    int downloads;  // of the installer, by then
  };
  const Case cases[] = {
      {"no build of the version", "1.19.4", "Aucun build Forge disponible pour Minecraft 1.19.4.", 0},
      {"no Java to run the downloaded installer", "1.20.1", "Erreur parsing Java 17: ", 1},
  };
  // Without JAVA_HOME the install has to ask the service for a Java 17, and the HTML page it gets
  // can't be parsed. That happens after the installer's download, hence the count of 1 in the
  // second case.
  testkit::set_env_var("JAVA_HOME", std::nullopt);
  services_.set("/v3/assets/latest/17/hotspot", {500, "<html>down</html>", "text/html"});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = server_folder("Forge " + std::to_string(n++));
    // In the first case nothing is downloaded, so the file that must disappear is this older one.
    mctest::write_file(folder / "forge-installer.jar", "from an earlier run");
    // Called directly, without install_minecraft around it, so the removal has to happen within
    // install_forge.
    auto failed = install_forge(c.version, folder);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(c.error_start)) << failed.error();
    EXPECT_EQ(services_.hits(installer), c.downloads);
    EXPECT_FALSE(fs::exists(folder / "forge-installer.jar"));
  }
}

}  // namespace
}  // namespace zelvin::minecraft
