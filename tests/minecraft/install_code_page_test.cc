// A Minecraft install on a PC whose console code page lacks a character: the name, which
// start.bat only shows, never stops the install; a Java path that start.bat must hold and
// cmd can't read is refused before anything is downloaded.
#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/server_paths.h"
#include "minecraft/install.h"
#include "platform/utf8_path.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

constexpr const char* JAR_PATH = "/v1/objects/0123/server.jar";

class InstallCodePage : public mctest::MinecraftTest {
 protected:
  InstallCodePage() {
    core::Environment env = core::environment();
    env.batch_text_check = [](std::string_view text) { return text.find("œ") == std::string_view::npos; };
    core::set_environment(env);
    serve_vanilla("1.21.4", "jar", mctest::sha1_hex("jar"));
  }

  void use_java(const fs::path& home) {
    mctest::write_java_stand_in(home / "bin" / "java.exe", 21);
    testkit::set_env_var("JAVA_HOME", core::path_text(home));
  }
};

TEST_F(InstallCodePage, TheTitleShowsWhatTheCodePageLacksAsQuestionMarks) {
  use_java(machine_.path() / "jdk-21");
  for (const char* type : {"Vanilla", "Forge"}) {
    SCOPED_TRACE(type);
    const fs::path folder = server_folder(type);
    if (std::string(type) == "Forge") {
      services_.set_json("/net/minecraftforge/forge/promotions_slim.json", {{"promos", {{"1.21.4-latest", "54.0.0"}}}});
      services_.set("/net/minecraftforge/forge/1.21.4-54.0.0/forge-1.21.4-54.0.0-installer.jar",
                    {200, mctest::stand_in_forge_installer_jar(), "application/java-archive"});
      mctest::write_file(folder / "forge-standin.txt", "modern\n1.21.4-54.0.0\n");
    }
    auto done = install_minecraft({{"name", "Cœur d'œuf"}, {"version", "1.21.4"}, {"server_type", type}}, folder);
    ASSERT_TRUE(done) << done.error();
    const std::string title = std::string("title C?ur d'?uf - Zelvin") + (std::string(type) == "Forge" ? " (Forge)" : "");
    EXPECT_NE(mctest::read_file(folder / "start.bat").find("\r\n" + title + "\r\n"), std::string::npos)
        << mctest::read_file(folder / "start.bat");
  }
}

TEST_F(InstallCodePage, AJavaPathCmdCantReadIsRefusedBeforeAnyDownload) {
  const std::string unreadable = "un caractère que l'invite de commandes (cmd) de ce PC ne sait pas lire dans start.bat.";
  // The Java found on the machine.
  const fs::path found = machine_.path() / platform::utf8_path("Jœ") / "jdk-21";
  use_java(found);
  const fs::path folder = server_folder("Alpha");
  auto refused = install_minecraft({{"name", "Alpha"}, {"version", "1.21.4"}}, folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Le chemin de Java « " + core::path_text(found / "bin" / "java.exe") + " » contient « œ », " + unreadable);

  // The Java a download would unpack under a root whose path holds œ.
  testkit::set_env_var("JAVA_HOME", std::nullopt);
  core::Environment env = core::environment();
  env.root = root_.root() / platform::utf8_path("Cœur");
  core::set_environment(env);
  serve_jdk(21);
  refused = install_minecraft({{"name", "Alpha"}, {"version", "1.21.4"}}, folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Le chemin de Java « " + core::path_text(env.root / "java" / "jdk-21" / "bin" / "java.exe") +
                                 " » contient « œ », " + unreadable);

  EXPECT_EQ(services_.hits(jdk_package_path(21)), 0);
  EXPECT_EQ(services_.hits(JAR_PATH), 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace zelvin::minecraft
