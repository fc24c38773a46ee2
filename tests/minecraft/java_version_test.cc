// Which Java a Minecraft version needs, and which Java a java program is.
#include <gtest/gtest.h>

#include "minecraft/java_version.h"
#include "tests/minecraft/minecraft_fixture.h"

namespace zelvin::minecraft {
namespace {

// The neighbours 1.20.4 (17) and 1.20.5 (21) show that the third number can decide the answer.
// Past the 1.x line, 25.1 still expects 21 and 26.1 expects 25. Text such as 1.21-pre1 or 24w14a
// is expected to give 8, not an error.
TEST(JavaVersion, RequiredMajorByMinecraftVersion) {
  const std::vector<std::pair<std::string, std::uint32_t>> table = {
      {"1.21.4", 21}, {"1.21", 21},     {"1.20.6", 21}, {"1.20.5", 21},  {"1.20.4", 17}, {"1.20", 17},
      {"1.18", 17},   {"1.19.2", 17},   {"1.17.1", 16}, {"1.16.5", 8},   {"1.8.9", 8},   {"1", 8},
      {"", 8},        {"1.21-pre1", 8}, {"24w14a", 8},  {"2.0", 21},     {"25.1", 21},   {"0.30", 21},
      {"26.1", 25},   {"+1.21", 21},
  };
  for (const auto& [version, major] : table) EXPECT_EQ(required_java_version(version), major) << version;
}

// 0 means that no version was recognised. An opening quote is required but the closing one may be
// missing; 1.8.0_301 gives its second number, 8, and 17-ea gives 0, not 17.
TEST(JavaVersion, MajorFromVersionOutput) {
  const std::vector<std::pair<std::string, std::uint32_t>> table = {
      {"java version \"1.8.0_301\"\nJava(TM) SE Runtime Environment", 8},
      {"openjdk version \"17.0.2\" 2022-01-18", 17},
      {"openjdk version \"21\" 2023-09-19", 21},
      {"openjdk version \"17-ea\" 2021", 0},
      {"openjdk version 17.0.2", 0},
      {"openjdk version \"21.0.1", 21},
      {"version \"+11.0.2\"", 11},
      {"", 0},
  };
  for (const auto& [output, major] : table) EXPECT_EQ(major_from_version_output(output), major) << output;
}

TEST(JavaVersion, RunsTheProgram) {
  testkit::TempDir dir;
  mctest::write_java_stand_in(dir.path() / "err" / "java.exe", 21);
  mctest::write_java_stand_in(dir.path() / "out" / "java.exe", 17, /*on_stdout=*/true);
  // The first program answers on standard error and the second on standard output, so both streams
  // have to be read. none/java.exe is never written: a program that can't be run gives 0.
  EXPECT_EQ(java_major_version(dir.path() / "err" / "java.exe"), 21u);
  EXPECT_EQ(java_major_version(dir.path() / "out" / "java.exe"), 17u);
  EXPECT_EQ(java_major_version(dir.path() / "none" / "java.exe"), 0u);
}

}  // namespace
}  // namespace zelvin::minecraft
