// A Java for a Minecraft version: found on the machine, or the vendor's JDK downloaded,
// checked against its published SHA-256 and unpacked.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "minecraft/java_detection.h"
#include "minecraft/java_runtime.h"
#include "minecraft/java_version.h"
#include "core/server_paths.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stored_zip.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

class JavaRuntime : public mctest::MinecraftTest {
 protected:
  fs::path java_dir() const { return root_.root() / "java"; }
  // What ROOT_DIR/java holds, by name.
  std::set<std::string> java_dir_names() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(java_dir(), ec)) names.insert(entry.path().filename().string());
    return names;
  }
  std::string package_hits(std::uint32_t major) { return std::to_string(services_.hits(jdk_package_path(major))); }
};

TEST_F(JavaRuntime, AnInstalledRuntimeThatQualifiesIsUsedAsItIs) {
  const fs::path home = machine_.path() / "jdk-21";
  mctest::write_java_stand_in(home / "bin" / "java.exe", 21);
  testkit::set_env_var("JAVA_HOME", core::path_text(home));

  auto java = ensure_java("1.20.1");
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(*java, (home / "bin" / "java.exe").string());
  EXPECT_FALSE(fs::exists(java_dir()));
  EXPECT_EQ(services_.hits("/v3/assets/latest/17/hotspot"), 0);

  EXPECT_EQ(get_java_status("1.16.5"), (json{{"found", true}, {"path", *java}, {"required_version", 8}}));
  EXPECT_EQ(get_java_status("26.1"), (json{{"found", false}, {"path", ""}, {"required_version", 25}}));
}

TEST_F(JavaRuntime, DownloadedCheckedAndUnpackedOnceThenFound) {
  serve_jdk(21);
  install_powershell();

  auto java = ensure_java("1.21.4");
  ASSERT_TRUE(java) << java.error();
  const fs::path want = java_dir() / "jdk-21" / "bin" / "java.exe";
  EXPECT_EQ(*java, want.string());
  EXPECT_EQ(java_major_version(want), 21u);
  EXPECT_EQ(java_dir_names(), std::set<std::string>{"jdk-21"}) << "archive and temporary folder gone";
  EXPECT_TRUE(fs::exists(java_dir() / "jdk-21" / "lib" / "modules"));

  auto again = ensure_java("1.21");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, want.string());
  EXPECT_EQ(package_hits(21), "1") << "the second call downloads nothing";
}

TEST_F(JavaRuntime, TwoCallsForOneMajorDownloadOnce) {
  serve_jdk(21);
  install_powershell();
  Result<std::string> first = fail(""), second = fail("");
  std::thread a([&] { first = ensure_java("1.21.4"); });
  std::thread b([&] { second = ensure_java("1.21.1"); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(package_hits(21), "1");
}

TEST_F(JavaRuntime, FailuresLeaveNoArchiveAndNoRuntime) {
  install_powershell();
  const std::string vendor = "https://adoptium.net";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;  // the whole text, or its start when it ends with a blank
  };
  const std::vector<Case> cases = {
      {"checksum mismatch",
       [&] {
         const std::string zip = serve_jdk(21);
         std::string other = zip;
         other[other.size() / 2] ^= 1;
         services_.set(jdk_package_path(21), {200, other, "application/zip"});
       },
       "Téléchargement Java 21 invalide: la somme SHA-256 ne correspond pas. Réessaie plus tard."},
      {"HTTP error",
       [&] {
         serve_jdk(21);
         services_.set(jdk_package_path(21), {404, "gone", "text/plain"});
       },
       "Erreur téléchargement Java 21: HTTP 404 Not Found pour "},
      {"no package for the platform",
       [&] { services_.set_json("/v3/assets/latest/21/hotspot", json::array()); },
       "Aucun JDK 21 Windows x64 proposé par https://adoptium.net."},
      {"package named over plain http",
       [&] {
         const std::string zip = serve_jdk(21);
         json package = {{"link", services_.plain_url(jdk_package_path(21))}, {"checksum", mctest::sha256_hex(zip)}};
         services_.set_json("/v3/assets/latest/21/hotspot", json::array({json{{"binary", {{"package", package}}}}}));
       },
       "Adresse refusée (HTTPS requis): " + services_.plain_url(jdk_package_path(21))},
      {"package link holding a NUL",
       [&] {
         const std::string zip = serve_jdk(21);
         json package = {{"link", services_.url(jdk_package_path(21)) + std::string("\0x", 2)},
                         {"checksum", mctest::sha256_hex(zip)}};
         services_.set_json("/v3/assets/latest/21/hotspot", json::array({json{{"binary", {{"package", package}}}}}));
       },
       "Adresse refusée (caractère de contrôle): " + services_.url(jdk_package_path(21)) + " x"},
      {"vendor API not JSON",
       [&] { services_.set("/v3/assets/latest/21/hotspot", {503, "<html>busy</html>", "text/html"}); },
       "Erreur parsing Java 21: "},
      {"unpacking fails",
       [&] {
         serve_jdk(21);
         programs_.add("powershell", "exit 1");
       },
       "Échec extraction Java 21. Installe manuellement depuis " + vendor},
      {"unpacker can't be started",
       [&] {
         serve_jdk(21);
#ifdef _WIN32
         std::ofstream(programs_.add("powershell", "exit 0"), std::ios::binary | std::ios::trunc) << "not a program";
#else
         fs::permissions(programs_.write_program("powershell", "exit 0"), fs::perms::owner_read, fs::perm_options::replace);
#endif
       },
       "Erreur extraction Java: "},
      {"archive without a folder",
       [&] {
         serve_jdk(21);
#ifdef _WIN32
         programs_.add("powershell", "exit 0");
#else
         programs_.write_program("powershell", "mkdir -p \"$(printf '%s' \"$4\" | sed -n \"s/.*-DestinationPath '\\(.*\\)'$/\\1/p\")\"");
#endif
       },
       "java.exe introuvable après installation de Java 21. Installe manuellement depuis " + vendor + " puis relance."},
      {"unpacked runtime of a lower major",
       [&] {
         const std::string zip = mctest::make_jdk_zip(17, 1100000);
         serve_jdk(21);
         services_.set(jdk_package_path(21), {200, zip, "application/zip"});
         json package = {{"link", services_.url(jdk_package_path(21))}, {"checksum", mctest::sha256_hex(zip)}};
         json binary = {{"package", package}};
         json asset = {{"binary", binary}};
         services_.set_json("/v3/assets/latest/21/hotspot", json::array({asset}));
       },
       "java.exe introuvable après installation de Java 21. Installe manuellement depuis " + vendor + " puis relance."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_powershell();
    c.arrange();
    auto java = ensure_java("1.21.4");
    ASSERT_FALSE(java);
    if (c.error.ends_with(" ")) {
      EXPECT_TRUE(java.error().starts_with(c.error)) << java.error();
    } else {
      EXPECT_EQ(java.error(), c.error);
    }
    EXPECT_EQ(java_dir_names(), std::set<std::string>{});
  }
  EXPECT_EQ(services_.plain_hits(), 0) << "nothing is fetched in clear";
}

TEST_F(JavaRuntime, APackageNamedInClearIsPassedOverForOneOverHttps) {
  install_powershell();
  const std::string zip = serve_jdk(21);
  const auto asset = [&](const std::string& link) {
    return json{{"binary", {{"package", {{"link", link}, {"checksum", mctest::sha256_hex(zip)}}}}}};
  };
  services_.set_json("/v3/assets/latest/21/hotspot", json::array({asset(services_.plain_url(jdk_package_path(21))),
                                                                   asset(services_.url(jdk_package_path(21)))}));
  auto java = ensure_java("1.21.4");
  ASSERT_TRUE(java) << java.error();
  EXPECT_EQ(*java, (java_dir() / "jdk-21" / "bin" / "java.exe").string());
  EXPECT_EQ(services_.plain_hits(), 0);
}

TEST_F(JavaRuntime, ShortArchiveNamesItsSize) {
  install_powershell();
  // A runtime whose java.exe is a few bytes (the stand-in program is larger than the limit).
  const std::string zip = testkit::stored_zip({{"jdk-21.0.5+11/bin/java.exe", "x"}});
  serve_jdk(21);
  services_.set(jdk_package_path(21), {200, zip, "application/zip"});
  json package = {{"link", services_.url(jdk_package_path(21))}, {"checksum", mctest::sha256_hex(zip)}};
  services_.set_json("/v3/assets/latest/21/hotspot", json::array({json{{"binary", json{{"package", package}}}}}));
  ASSERT_LT(zip.size(), JDK_MIN_ARCHIVE_BYTES);
  auto java = ensure_java("1.21.4");
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error(), "Téléchargement Java 21 incomplet (" + std::to_string(zip.size()) +
                              " octets). Vérifie ta connexion.");
  EXPECT_EQ(java_dir_names(), std::set<std::string>{});
}

// Archives laid out otherwise than one folder holding the JDK: the runtime one folder deeper
// is used, and failing that a runtime that is on the machine by the end of the unpacking.
TEST_F(JavaRuntime, AnotherArchiveLayoutStillFindsARuntime) {
  // Serves the archive of what `top` holds as the JDK of major 21.
  auto serve_archive = [&](const fs::path& top) {
    const std::string zip = testkit::stored_zip_of(top);
    serve_jdk(21);
    services_.set(jdk_package_path(21), {200, zip, "application/zip"});
    json package = {{"link", services_.url(jdk_package_path(21))}, {"checksum", mctest::sha256_hex(zip)}};
    services_.set_json("/v3/assets/latest/21/hotspot", json::array({json{{"binary", {{"package", package}}}}}));
  };
  const std::string padding(JDK_MIN_ARCHIVE_BYTES, 'z');

  {
    SCOPED_TRACE("nested one folder deeper");
    install_powershell();
    mctest::TempDir work;
    const fs::path jdk = work.path() / "pack" / "jdk-21.0.5+11";
    mctest::write_java_stand_in(jdk / "bin" / "java.exe", 21);
    mctest::write_file(jdk / "lib" / "modules", padding);
    serve_archive(work.path());
    auto java = ensure_java("1.21.4");
    ASSERT_TRUE(java) << java.error();
    const fs::path want = java_dir() / "jdk-21" / "bin" / "java.exe";
    EXPECT_EQ(*java, core::path_text(want));
    EXPECT_EQ(java_major_version(want), 21u);
    EXPECT_EQ(java_dir_names(), std::set<std::string>{"jdk-21"});
    EXPECT_EQ(find_java(21), core::path_text(want)) << "the next start finds it without a download";
    fs::remove_all(java_dir());
  }
  {
    SCOPED_TRACE("no runtime in the archive, one on the machine by then");
    mctest::TempDir work;
    mctest::write_file(work.path() / "readme.txt", padding);
    serve_archive(work.path());
    mctest::TempDir machine;
    const fs::path staged = machine.path() / "staged";
    mctest::write_java_stand_in(staged / "bin" / "java.exe", 21);
    const fs::path late = machine.path() / "late-jdk";
    testkit::set_env_var("JAVA_HOME", core::path_text(late));
    // The unpacking itself puts a runtime where JAVA_HOME points, as another installer might.
#ifdef _WIN32
    programs_.add("powershell", "move " + core::path_text(staged) + " " + core::path_text(late) + "\nexpand-archive");
#else
    install_powershell();
    fs::rename(programs_.bin() / "powershell", programs_.bin() / "unpack");
    programs_.write_program("powershell", "mv '" + staged.string() + "' '" + late.string() + "' && exec \"$(dirname \"$0\")/unpack\" \"$@\"");
#endif
    auto java = ensure_java("1.21.4");
    ASSERT_TRUE(java) << java.error();
    EXPECT_EQ(*java, core::path_text(late / "bin" / "java.exe"));
    EXPECT_EQ(java_dir_names(), std::set<std::string>{}) << "archive and temporary folder gone";
  }
}

}  // namespace
}  // namespace zelvin::minecraft
