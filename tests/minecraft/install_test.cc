// Each install recipe but Forge's end to end against loopback stand-ins of the services, and
// the launch description that follows from what the install left.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "minecraft/install.h"
#include "minecraft/launch_plan.h"
#include "minecraft/server_properties.h"
#include "minecraft/start_script.h"
#include "tests/minecraft/install_fixture.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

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

// A jar link that holds a NUL is refused, quoted with a blank for it: the link cut at the
// NUL, which the service would serve, is not fetched.
TEST_F(Install, AJarLinkHoldingAControlCharacterIsRefused) {
  using namespace std::string_literals;
  const std::string record = "/v1/packages/0123/1.21.4.json";
  const std::string jar = "/v1/objects/0123/server.jar";
  serve_vanilla("1.21.4", "jar", mctest::sha1_hex("jar"));
  services_.set_json(record, {{"downloads", {{"server", {{"url", services_.url(jar) + "\0.evil"s}, {"sha1", mctest::sha1_hex("jar")}}}}}});
  const fs::path folder = server_folder("Coupure");
  auto done = install_minecraft({{"version", "1.21.4"}}, folder);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Adresse refusée (caractère de contrôle): " + services_.url(jar) + " .evil");
  EXPECT_EQ(services_.hits(jar), 0);
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"server.properties", "eula.txt", "start.bat"}));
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


}  // namespace
}  // namespace zelvin::minecraft
