// Finding the installed runtimes: folders, JAVA_HOME, the registry through `reg`, the
// search path through `where`.
#include <gtest/gtest.h>

#include "core/server_paths.h"
#include "minecraft/java_detection.h"
#include "tests/minecraft/minecraft_fixture.h"
#include "tests/support/scoped_env.h"

namespace zelvin::minecraft {
namespace {

namespace fs = std::filesystem;

class JavaDetection : public mctest::MinecraftTest {
 protected:
  fs::path java_at(const fs::path& home, std::uint32_t major) {
    const fs::path java = home / "bin" / "java.exe";
    mctest::write_java_stand_in(java, major);
    return java;
  }
  std::vector<std::pair<std::uint32_t, fs::path>> detected() {
    std::vector<std::pair<std::uint32_t, fs::path>> out;
    for (const JavaInstallation& java : detect_java_installations()) out.emplace_back(java.major, java.path);
    return out;
  }
};

TEST_F(JavaDetection, NothingOnTheMachineFindsNothing) {
  EXPECT_TRUE(detect_java_installations().empty());
  EXPECT_EQ(find_java(8), std::nullopt);
}

TEST_F(JavaDetection, EverySourceFoldedAndSortedByMajor) {
  const fs::path m = machine_.path();
  // Found in this order: root java folder (17), vendor folder (21 and a bare java.exe of 8),
  // a per-user folder (11), the registry (16), JAVA_HOME (again the 21), `where` (22 and the 17 again).
  const fs::path root17 = java_at(root_.root() / "java" / "jdk-17", 17);
  const fs::path vendor21 = java_at(m / "Vendor" / "jdk-21", 21);
  const fs::path vendor8 = m / "Vendor" / "jre8" / "java.exe";
  mctest::write_java_stand_in(vendor8, 8);
  mctest::write_file(m / "Vendor" / "not-a-java.txt", "");
  const fs::path user11 = java_at(m / "Local" / "Programs" / "Eclipse Adoptium" / "jdk-11", 11);
  const fs::path reg16 = java_at(m / "Reg Java" / "jdk-16", 16);
  const fs::path where22 = java_at(m / "Path" / "jdk-22", 22);
  java_at(m / "Broken" / "jdk", 0);

  set_java_vendor_folders({m / "Vendor", m / "Missing vendor"});
  testkit::set_env_var("LOCALAPPDATA", core::path_text(m / "Local"));
  testkit::set_env_var("JAVA_HOME", core::path_text(m / "Vendor" / "jdk-21" / ""));
  // reg's output as Windows prints it: key lines, then the value line with runs of spaces.
  programs_.add("reg", "on query HKLM\\SOFTWARE\\JavaSoft\\JDK\n"
                       "out HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK\\16{cr}\n"
                       "out     JavaHome    REG_SZ    " + core::path_text(m / "Reg Java" / "jdk-16") + "  {cr}\n"
                       "out     JavaHome    REG_EXPAND_SZ    %X%{cr}\n"
                       "out {cr}\n"
                       "exit 0\n"
                       "on\n"
                       "err ERROR: The system was unable to find the specified registry key\n"
                       "exit 1");
  programs_.add("where", "out   " + core::path_text(where22) + "  {cr}\nout " + core::path_text(root17) + "{cr}\nout " +
                             core::path_text(m / "Broken" / "jdk" / "bin" / "java.exe") + "{cr}");

  const std::vector<std::pair<std::uint32_t, fs::path>> want = {
      {22, where22}, {21, vendor21}, {17, root17}, {16, reg16}, {11, user11}, {8, vendor8},
  };
  EXPECT_EQ(detected(), want);

  EXPECT_EQ(find_java(17), where22.string()) << "the newest, not the closest";
  EXPECT_EQ(find_java(23), std::nullopt);
}

TEST_F(JavaDetection, EqualMajorsKeepFindingOrderAndBothNamesOfAFolderCount) {
  const fs::path a = java_at(root_.root() / "java" / "a", 17);
  const fs::path b = java_at(root_.root() / "java" / "b", 17);
  const fs::path bare = root_.root() / "java" / "b" / "java.exe";
  mctest::write_java_stand_in(bare, 17);
  const auto got = detected();
  ASSERT_EQ(got.size(), 3u);
  // Folder listing order is the file system's; whatever it is, each folder gives bin\java.exe
  // before java.exe, and the sort keeps that order among equals.
  const auto pos = [&](const fs::path& p) {
    return std::find_if(got.begin(), got.end(), [&](const auto& e) { return e.second == p; }) - got.begin();
  };
  EXPECT_LT(pos(b), pos(bare));
  EXPECT_NE(pos(a), 3);
}

TEST_F(JavaDetection, AFolderNameThatIsNoUnicodeTextIsStillDetected) {
  // A lone surrogate on Windows, a stray byte elsewhere: the name has no UTF-8 form.
#ifdef _WIN32
  const fs::path odd = fs::path(std::wstring(L"jdk-21-") + static_cast<wchar_t>(0xD800));
#else
  const fs::path odd = "jdk-21-\xFF";
#endif
  std::error_code ec;
  fs::create_directories(root_.root() / "java" / odd / "bin", ec);
  if (ec) GTEST_SKIP() << "this file system makes no such name (wine refuses a lone surrogate)";
  const fs::path java = java_at(root_.root() / "java" / odd, 21);
  const fs::path plain = java_at(root_.root() / "java" / "jdk-17", 17);

  EXPECT_EQ(detected(), (std::vector<std::pair<std::uint32_t, fs::path>>{{21, java}, {17, plain}}));
  EXPECT_EQ(find_java(21), "java") << "a path with no text of its own: found on the search path";
  EXPECT_EQ(find_java(17), "java");
}

TEST(SamePath, SpellingRules) {
  EXPECT_TRUE(same_path("/a//b/", "/a/b"));
  EXPECT_TRUE(same_path("/a/b/java.exe", "/a/b/java.exe"));
  EXPECT_FALSE(same_path("/a/B", "/a/b"));
  EXPECT_FALSE(same_path("/a/./b", "/a/b"));
}

TEST(RegistryOutput, OnlyJavaHomeStringValues) {
  const auto got = registry_java_candidates(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\JDK\\17\r\n"
      "    JavaHome    REG_SZ    C:\\Program Files\\Java\\jdk-17\r\n"
      "    javahome    REG_SZ    /opt/jdk\r\n"
      "    Other    REG_SZ    /opt/other\r\n"
      "    JavaHome    REG_EXPAND_SZ    %JAVA%\r\n");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], fs::path("C:\\Program Files\\Java\\jdk-17") / "bin" / "java.exe");
  EXPECT_EQ(got[1], fs::path("/opt/jdk/bin/java.exe"));
}

}  // namespace
}  // namespace zelvin::minecraft
