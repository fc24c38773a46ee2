// The one rule for the names a user gives a server: create_server and rename_server take
// and refuse the same names, each with its own text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/registry_commands.h"
#include "platform/utf8_path.h"
#include "tests/app/fake_kinds.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_root.h"

namespace zelvin {
namespace {

namespace fs = std::filesystem;

constexpr const char* CREATE_REFUSAL = "Nom de serveur invalide. Évite les caractères spéciaux.";
constexpr const char* RENAME_REFUSAL = "Nom invalide (pas d'espaces ni caractères spéciaux).";

// What Windows can't call a folder, the names that reach another folder there, and the
// invisible characters that hide or turn round part of a name where it is shown.
std::vector<std::string> refused_names() {
  std::vector<std::string> names = {
      // empty, blank, or only dots and spaces
      "", "   ", "\xE3\x80\x80", ".", "..", "...", ". .",
      // characters no Windows folder name holds
      "a\"b", "a*b", "a?b", "a<b>|c", "a<b", "a>b", "a|b", "a/b", "a\\b", "a:b", "C:",
      // control characters
      "a\tb", "a\nb", "a\x01" "b", "a\x7f", std::string("a\0b", 3),
      // Windows drops a final space or dot: the name would reach another folder
      "Alpha ", "Alpha.", "Alpha. ", " Beta ",
      // two dots in a row
      "a..b", "..a",
      // device names, any case, with or without an extension or blanks before it
      "CON", "con", "PRN", "AUX", "aux", "NUL", "nul.txt", "NUL.tar.gz", "CON .txt", "COM1", "com9", "COM0",
      "LPT1", "lpt9.log", "COM\xC2\xB9", "LPT\xC2\xB3",
      // format characters (general category Cf)
      "\xEF\xBB\xBF" "Alpha",            // U+FEFF byte-order mark
      "Al\xE2\x80\x8B" "pha",            // U+200B zero-width space
      "Alpha\xE2\x80\x8F",               // U+200F right-to-left mark
      "\xE2\x80\xAE" "ahplA",            // U+202E right-to-left override
      "a\xE2\x81\xA0" "b",               // U+2060 word joiner
      "a\xE2\x81\xA6" "b\xE2\x81\xA9",   // U+2066, U+2069 isolates
      "a\xC2\xAD" "b",                   // U+00AD soft hyphen
      "a\xF3\xA0\x80\x81",               // U+E0001 language tag
  };
  return names;
}

const std::vector<std::string> ACCEPTED = {
    "Alpha", "a.b", ".a", "Émile-1.2_x", "CONSOLE", "COM10", "LPT", "nul-x", "Survie✓", "Été_2024", "a\xC2\xA0" "b",
};
// A space is refused in a new name only.
const std::vector<std::string> WITH_A_SPACE = {"Mon serveur", " Beta", "Été 2024", "a b c"};

class NameRuleTest : public ::testing::Test {
 protected:
  testkit::TempRoot root_;
  testkit::FakeKinds kinds_{[](const json&, const fs::path&) -> Result<void> { return {}; }};
  fs::path folder(const std::string& name) const { return root_.servers() / platform::utf8_path(name); }
};

TEST_F(NameRuleTest, CreationAndRenameRefuseTheSameNames) {
  testkit::write_record(folder("Gamma"), {{"name", "Gamma"}, {"status", "offline"}});
  for (const std::string& name : refused_names()) {
    SCOPED_TRACE(::testing::PrintToString(name));
    Result<std::string> created = app::create_server({{"game", "minecraft"}, {"name", name}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), CREATE_REFUSAL);
    Result<std::string> renamed = app::rename_server("Gamma", name);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), RENAME_REFUSAL);
  }
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(root_.servers())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"Gamma"});
}

TEST_F(NameRuleTest, CreationAndRenameTakeTheSameNames) {
  for (const std::string& name : ACCEPTED) {
    SCOPED_TRACE(name);
    Result<std::string> created = app::create_server({{"game", "minecraft"}, {"name", name}});
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(testkit::read_record(folder(name))["name"], name);
    const std::string moved = name + "-2";
    Result<std::string> renamed = app::rename_server(name, moved);
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(testkit::read_record(folder(moved))["name"], moved);
  }
}

TEST_F(NameRuleTest, ASpaceIsTakenForANewServerButNotAsANewName) {
  for (std::size_t i = 0; i < WITH_A_SPACE.size(); ++i) {
    const std::string& name = WITH_A_SPACE[i];
    SCOPED_TRACE(name);
    Result<std::string> created = app::create_server({{"game", "minecraft"}, {"name", name}});
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(testkit::read_record(folder(name))["name"], name);
    const std::string moved = "Moved-" + std::to_string(i);
    Result<std::string> renamed = app::rename_server(name, moved);
    ASSERT_TRUE(renamed) << renamed.error();
    Result<std::string> refused = app::rename_server(moved, name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RENAME_REFUSAL);
    EXPECT_TRUE(fs::exists(folder(moved)));
  }
}

}  // namespace
}  // namespace zelvin
