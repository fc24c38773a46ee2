// Each install recipe end to end against loopback stand-ins of the services, and the
// launch description that follows from what the install left.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/server_paths.h"
#include "minecraft/install.h"
#include "minecraft/jvm_options.h"
#include "minecraft/launch_plan.h"
#include "minecraft/server_properties.h"
#include "minecraft/start_script.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

class Install : public mctest::MinecraftTest {
 protected:
  Install() {
    java_ = machine_.path() / "jdk-21" / "bin" / "java.exe";
    mctest::write_java_stand_in(java_, 21);
    testkit::set_env_var("JAVA_HOME", core::path_text(machine_.path() / "jdk-21"));
  }

  json paper_build(int id, const std::string& channel, const std::string& jar) {
    const std::string path = "/v1/objects/paper-" + std::to_string(id) + ".jar";
    services_.set(path, {200, jar, "application/java-archive"});
    return {{"id", id},
            {"time", "2025-01-01T00:00:00Z"},
            {"channel", channel},
            {"commits", json::array()},
            {"downloads",
             {{"server:default",
               {{"name", "paper-" + std::to_string(id) + ".jar"},
                {"checksums", {{"sha256", mctest::sha256_hex(jar)}}},
                {"size", jar.size()},
                {"url", services_.url(path)}}}}}};
  }

  void serve_forge(const std::string& version, const json& promos) {
    services_.set_json("/net/minecraftforge/forge/promotions_slim.json",
                       {{"homepage", "https://files.minecraftforge.net/"}, {"promos", promos}});
    const std::string installer = mctest::stand_in_forge_installer_jar();
    for (const auto& [key, forge] : promos.items()) {
      const std::string full = version + "-" + forge.get<std::string>();
      services_.set("/net/minecraftforge/forge/" + full + "/forge-" + full + "-installer.jar",
                    {200, installer, "application/java-archive"});
    }
  }

  std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path java_;
};

TEST_F(Install, VanillaAndSpigotGetTheCheckedVanillaJar) {
  const std::string jar = "vanilla server jar bytes";
  serve_vanilla("1.21.4", jar, mctest::sha1_hex(jar));
  for (const char* type : {"Vanilla", "Spigot", "forge"}) {
    SCOPED_TRACE(type);
    const fs::path folder = server_folder(type);
    const json config = {{"name", "Survie"}, {"version", "1.21.4"}, {"server_type", type}, {"ram", 2}, {"game", "minecraft"}};
    auto done = install_minecraft(config, folder);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(mctest::read_file(folder / "server.jar"), jar);
    EXPECT_EQ(mctest::read_file(folder / "server.properties"), server_properties_text(config));
    EXPECT_EQ(mctest::read_file(folder / "eula.txt"), "eula=true\n");
    EXPECT_EQ(mctest::read_file(folder / "start.bat"), minecraft_start_bat(config, java_.string(), 2).value());
    std::set<std::string> want = {"server.jar", "server.properties", "eula.txt", "start.bat"};
    if (std::string(type) == "Spigot") want.insert("plugins");
    EXPECT_EQ(names_in(folder), want);
  }
}

TEST_F(Install, ADownloadThatFailsItsChecksumLeavesNoJar) {
  serve_vanilla("1.21.4", "the jar", mctest::sha1_hex("another jar"));
  const fs::path folder = server_folder("V");
  auto done = install_minecraft({{"version", "1.21.4"}}, folder);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "server.jar téléchargé invalide: la somme SHA-1 ne correspond pas.");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"server.properties", "eula.txt", "start.bat"}));

  const std::string jar = "paper";
  json build = paper_build(7, "STABLE", jar);
  build["downloads"]["server:default"]["checksums"]["sha256"] = mctest::sha256_hex("not it");
  services_.set_json("/v3/projects/paper/versions/1.21.4/builds", json::array({build}));
  const fs::path paper = server_folder("P");
  auto refused = install_minecraft({{"version", "1.21.4"}, {"server_type", "Paper"}}, paper);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "server.jar téléchargé invalide: la somme SHA-256 ne correspond pas.");
  EXPECT_FALSE(fs::exists(paper / "server.jar"));
}

// Each way the Vanilla services can fail the install, after the configuration files and
// before any jar.
TEST_F(Install, VanillaFailuresSayWhy) {
  const std::string record = "/v1/packages/0123/1.21.4.json";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;  // the whole text, or its start when it ends with a blank
  };
  const Case cases[] = {
      {"version missing from the manifest",
       [&] { services_.set_json("/mc/game/version_manifest_v2.json", {{"versions", json::array({json{{"id", "1.20"}, {"url", "x"}}})}}); },
       "Version Minecraft 1.21.4 introuvable dans le manifest."},
      {"manifest without a versions list",
       [&] { services_.set_json("/mc/game/version_manifest_v2.json", {{"latest", {{"release", "1.21.4"}}}}); },
       "Version Minecraft 1.21.4 introuvable dans le manifest."},
      {"manifest answered by an error page",
       [&] { services_.set("/mc/game/version_manifest_v2.json", {503, "<html>busy</html>", "text/html"}); },
       "Erreur parsing manifest: "},
      {"version record without a server download",
       [&] { services_.set_json(record, {{"downloads", {{"client", {{"url", "x"}, {"sha1", "00"}}}}}}); },
       "URL server.jar Vanilla introuvable."},
      {"version record without the jar's checksum",
       [&] { services_.set_json(record, {{"downloads", {{"server", {{"url", services_.url("/v1/objects/0123/server.jar")}}}}}}); },
       "Somme SHA-1 du server.jar Vanilla introuvable."},
      {"version record not JSON",
       [&] { services_.set(record, {200, "{", "application/json"}); },
       "Erreur parsing version: "},
      {"version record answered by an error page",
       [&] { services_.set(record, {404, "gone", "text/plain"}); },
       "Erreur parsing version: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_vanilla("1.21.4", "jar", mctest::sha1_hex("jar"));
    c.arrange();
    std::string name = "V";  // appended: GCC 12 warns falsely on "V" + std::to_string() when optimising
    name += std::to_string(n++);
    const fs::path folder = server_folder(name);
    auto done = install_minecraft({{"version", "1.21.4"}}, folder);
    ASSERT_FALSE(done);
    if (c.error.ends_with(" ")) {
      EXPECT_TRUE(done.error().starts_with(c.error)) << done.error();
    } else {
      EXPECT_EQ(done.error(), c.error);
    }
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"server.properties", "eula.txt", "start.bat"}));
  }
}

// A version record or a jar that a reply names over plain http is refused with the link in
// the text: nothing is fetched from it, though the plain listener would serve it.
TEST_F(Install, LinksThatRepliesNameInClearAreRefused) {
  const std::string record = "/v1/packages/0123/1.21.4.json";
  const std::string jar = "/v1/objects/0123/server.jar";
  struct Case {
    const char* what;
    std::string type;
    std::function<std::string()> arrange;  // gives the link refused
  };
  const Case cases[] = {
      {"version record", "Vanilla",
       [&] {
         services_.set_json("/mc/game/version_manifest_v2.json",
                            {{"versions", json::array({json{{"id", "1.21.4"}, {"url", services_.plain_url(record)}}})}});
         return services_.plain_url(record);
       }},
      {"vanilla jar", "Vanilla",
       [&] {
         services_.set_json(record, {{"downloads", {{"server", {{"url", services_.plain_url(jar)}, {"sha1", mctest::sha1_hex("jar")}}}}}});
         return services_.plain_url(jar);
       }},
      {"paper jar", "Paper",
       [&] {
         json build = paper_build(7, "STABLE", "paper");
         build["downloads"]["server:default"]["url"] = services_.plain_url("/v1/objects/paper-7.jar");
         services_.set_json("/v3/projects/paper/versions/1.21.4/builds", json::array({build}));
         return services_.plain_url("/v1/objects/paper-7.jar");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_vanilla("1.21.4", "jar", mctest::sha1_hex("jar"));
    const std::string link = c.arrange();
    std::string name = "H";
    name += std::to_string(n++);
    const fs::path folder = server_folder(name);
    auto done = install_minecraft({{"version", "1.21.4"}, {"server_type", c.type}}, folder);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Adresse refusée (HTTPS requis): " + link);
    EXPECT_EQ(services_.plain_hits(), 0);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"server.properties", "eula.txt", "start.bat"}));
  }
}

// start.bat that can't be written ends the install with its own text; the two files written
// before it stay, and no jar is fetched.
TEST_F(Install, AStartScriptThatCantBeWrittenKeepsTheFilesBeforeIt) {
  serve_vanilla("1.21.4", "jar", mctest::sha1_hex("jar"));
  const fs::path folder = server_folder("Bloqué");
  fs::create_directories(folder / "start.bat");
  auto done = install_minecraft({{"version", "1.21.4"}}, folder);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("Erreur start.bat: ")) << done.error();
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"server.properties", "eula.txt", "start.bat"}));
  EXPECT_TRUE(fs::is_directory(folder / "start.bat"));
  EXPECT_EQ(services_.hits("/v1/objects/0123/server.jar"), 0);
}

TEST_F(Install, PaperTakesTheNewestStableBuildElseTheNewest) {
  services_.set_json("/v3/projects/paper/versions/1.21.4/builds",
                     json::array({paper_build(9, "ALPHA", "alpha"), paper_build(8, "STABLE", "stable 8"),
                                  paper_build(7, "STABLE", "stable 7")}));
  const fs::path folder = server_folder("P");
  auto done = install_minecraft({{"version", "1.21.4"}, {"server_type", "Paper"}}, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "stable 8");
  EXPECT_TRUE(fs::is_directory(folder / "plugins"));
  for (const char* path : {"/v3/projects/paper/versions/1.21.4/builds", "/v1/objects/paper-8.jar"}) {
    EXPECT_EQ(services_.user_agent(path).rfind("Zelvin/1.0 (", 0), 0u) << path;
  }

  services_.set_json("/v3/projects/paper/versions/1.21.5/builds",
                     json::array({paper_build(3, "BETA", "beta 3"), paper_build(2, "ALPHA", "alpha 2")}));
  ASSERT_TRUE(install_minecraft({{"version", "1.21.5"}, {"server_type", "Paper"}}, folder));
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "beta 3");

  const std::vector<std::pair<json, std::string>> failures = {
      {json{{"ok", false}, {"message", "Version not found"}}, "Aucun build Paper disponible pour 1.21.6."},
      {json::array(), "Aucun build Paper pour 1.21.6."},
      {json::array({json{{"id", 1}, {"channel", "STABLE"}, {"downloads", json::object()}}}), "URL du jar Paper manquante."},
  };
  for (const auto& [reply, error] : failures) {
    services_.set_json("/v3/projects/paper/versions/1.21.6/builds", reply, 404);
    auto failed = install_minecraft({{"version", "1.21.6"}, {"server_type", "Paper"}}, folder);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), error);
  }
}

TEST_F(Install, FabricBuildsTheServerJarAddressFromLoaderAndInstaller) {
  services_.set_json("/v2/versions/loader/1.21.4",
                     json::array({json{{"loader", {{"version", "0.16.9"}, {"stable", true}}}},
                                  json{{"loader", {{"version", "0.16.8"}}}}}));
  services_.set_json("/v2/versions/installer", json::array({json{{"version", "1.0.2"}, {"stable", false}},
                                                            json{{"version", "1.0.1"}, {"stable", true}}}));
  services_.set("/v2/versions/loader/1.21.4/0.16.9/1.0.1/server/jar", {200, "fabric launcher", "application/java-archive"});
  const fs::path folder = server_folder("F");
  auto done = install_minecraft({{"version", "1.21.4"}, {"server_type", "Fabric"}}, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "fabric launcher");
  EXPECT_TRUE(fs::is_directory(folder / "mods"));

  services_.set_json("/v2/versions/installer", json::array({json{{"version", "1.0.2"}, {"stable", "true"}}}));
  auto no_installer = install_minecraft({{"version", "1.21.4"}, {"server_type", "Fabric"}}, folder);
  EXPECT_EQ(no_installer.error(), "Aucun installeur Fabric stable disponible.");
  services_.set_json("/v2/versions/loader/1.21.4", json::array());
  auto no_loader = install_minecraft({{"version", "1.21.4"}, {"server_type", "Fabric"}}, folder);
  EXPECT_EQ(no_loader.error(), "Aucun loader Fabric disponible pour 1.21.4.");
}

TEST_F(Install, ModernForgeStartsFromItsArgumentsFile) {
  serve_forge("1.20.1", {{"1.20.1-latest", "47.3.0"}, {"1.20.1-recommended", "47.2.0"}});
  const fs::path folder = server_folder("Forge & co");
  mctest::write_file(folder / "forge-standin.txt", "modern\n1.20.1-47.2.0\n");
  const json config = {{"name", "Forge & co"}, {"version", "1.20.1"}, {"server_type", "Forge Paper"}};
  auto done = install_minecraft(config, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "start.bat"), forge_start_bat("Forge & co"));
  for (const char* gone : {"forge-installer.jar", "forge-installer.jar.log", "installer.log", "server.jar"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  EXPECT_TRUE(fs::is_directory(folder / "mods"));

  auto launch = java_command(folder, "Forge & co", "1.20.1", "Forge Paper", 4);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->program, java_.string());
  std::vector<std::string> want = {"-Xmx4G", "-Xms2G"};
  want.insert(want.end(), G1_TUNED_FLAGS.begin(), G1_TUNED_FLAGS.end());
#ifdef _WIN32
  want.insert(want.end(), {"@libraries/net/minecraftforge/forge/1.20.1-47.2.0/win_args.txt", "nogui"});
#else
  want.insert(want.end(), {"@libraries/net/minecraftforge/forge/1.20.1-47.2.0/unix_args.txt", "nogui"});
#endif
  EXPECT_EQ(launch->args, want);
  EXPECT_EQ(launch->working_dir, folder);
}

TEST_F(Install, LegacyForgeJarBecomesServerJar) {
  serve_forge("1.12.2", {{"1.12.2-latest", "14.23.5.2860"}});
  const fs::path folder = server_folder("Old");
  mctest::write_file(folder / "forge-standin.txt", "legacy\n1.12.2-14.23.5.2860\n");
  const json config = {{"name", "Old"}, {"version", "1.12.2"}, {"server_type", "Forge"}, {"ram", 3}};
  auto done = install_minecraft(config, folder);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(mctest::read_file(folder / "server.jar"), "forge server jar");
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
  EXPECT_TRUE(fs::exists(folder / "installer.log"));

  auto unknown = install_minecraft({{"version", "1.19.4"}, {"server_type", "Forge"}}, folder);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Aucun build Forge disponible pour Minecraft 1.19.4.");

  auto no_jar = java_command(folder, "Bad", "1.20.1", "Forge", 4);
  ASSERT_FALSE(no_jar);
  EXPECT_EQ(no_jar.error(), "server.jar manquant pour \"Bad\".");
}

// A creation text holding a line break would write more properties, one ending in a
// backslash would join the next line, a broken "\u" escape would stop the game: refused
// before any file or download.
TEST_F(Install, CreationTextsTheGameWouldReadOtherwiseAreRefused) {
  const fs::path folder = server_folder("Sauts");
  const std::pair<const char*, const char*> fields[] = {
      {"name", "nom du serveur"}, {"motd", "message du jour"}, {"seed", "graine"}, {"rcon_password", "mot de passe RCON"}};
  const std::pair<const char*, const char*> values[] = {
      {"x\nenable-rcon=true", " » ne peut pas contenir de retour à la ligne."},
      {"x\\", " » ne peut pas finir par une barre oblique inverse (\\)."},
      {"\\u00", " » ne peut pas contenir « \\u » sans quatre chiffres hexadécimaux après."},
  };
  for (const auto& [key, label] : fields) {
    for (const auto& [value, refusal] : values) {
      const json config = {{"version", "1.21.4"}, {key, value}};
      auto refused = install_minecraft(config, folder);
      ASSERT_FALSE(refused) << key << " " << value;
      EXPECT_EQ(refused.error(), std::string("Le champ « ") + label + refusal);
    }
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(services_.hits("/v3/assets/latest/21/hotspot"), 0);
}

TEST_F(Install, NoJavaMeansNoFileAndAMissingJarNeverFetchesJava) {
  testkit::set_env_var("JAVA_HOME", std::nullopt);
  services_.set("/v3/assets/latest/21/hotspot", {500, "<html>down</html>", "text/html"});
  const fs::path folder = server_folder("Sans Java");
  auto failed = install_minecraft({{"version", "1.21.4"}}, folder);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Erreur parsing Java 21: ")) << failed.error();
  EXPECT_EQ(failed.error().find("json.exception"), std::string::npos) << "the JSON library's own words";
  EXPECT_TRUE(fs::is_empty(folder));

  auto launch = java_command(folder, "Sans Java", "1.21.4", "Vanilla", 4);
  ASSERT_FALSE(launch);
  EXPECT_EQ(launch.error(), "server.jar manquant pour \"Sans Java\".");
  EXPECT_EQ(services_.hits("/v3/assets/latest/21/hotspot"), 1) << "only the install asked";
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
    int downloads;  // of the installer, by then
  };
  const Case cases[] = {
      {"no build of the version", "1.19.4", "Aucun build Forge disponible pour Minecraft 1.19.4.", 0},
      {"no Java to run the downloaded installer", "1.20.1", "Erreur parsing Java 17: ", 1},
  };
  testkit::set_env_var("JAVA_HOME", std::nullopt);
  services_.set("/v3/assets/latest/17/hotspot", {500, "<html>down</html>", "text/html"});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = server_folder("Forge " + std::to_string(n++));
    mctest::write_file(folder / "forge-installer.jar", "from an earlier run");
    auto failed = install_forge(c.version, folder);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(c.error_start)) << failed.error();
    EXPECT_EQ(services_.hits(installer), c.downloads);
    EXPECT_FALSE(fs::exists(folder / "forge-installer.jar"));
  }
}

}  // namespace
}  // namespace zelvin::minecraft
