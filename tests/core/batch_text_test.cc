#include "core/batch_text.h"

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "platform/text.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace zelvin::core {
namespace {

TEST(BatchText, OnlyWhatCmdActsOnIsTouched) {
  EXPECT_EQ(batch_bare("Serveur de Zoé 1.21"), "Serveur de Zoé 1.21");
  EXPECT_EQ(batch_bare("a&b|c<d>e^f(g)h\"i%j"), "a^&b^|c^<d^>e^^f^(g^)h^\"i%%j");
  EXPECT_EQ(batch_quoted("C:\\Program Files (x86)\\Java & co\\java.exe").value(),
            "\"C:\\Program Files (x86)\\Java & co\\java.exe\"");
  EXPECT_EQ(batch_quoted("%JAVA%\nx").value(), "\"%%JAVA%% x\"");
}

TEST(BatchText, AQuoteInAQuotedValueIsRefusedNotDropped) {
  for (const char* value : {"\"", "mot\"de\"passe", "C:\\a\"b"}) {
    Result<std::string> quoted = batch_quoted(value);
    ASSERT_FALSE(quoted) << value;
    EXPECT_EQ(quoted.error(), BATCH_QUOTE_REFUSED);
  }
}

}  // namespace
}  // namespace zelvin::core

namespace zelvin::core {
namespace {

// cmd reads a batch file in the console's code page: the text is written in it, and a
// character it has no place for is refused rather than garbled.
TEST(BatchFile, IsWrittenAsCmdReadsIt) {
  const testkit::TempDir dir;
  const std::filesystem::path bat = dir.path() / "start.bat";
  const std::string text = "@echo off\r\n\"C:\\Zelvin\\servers\\Fumée & co\\PalServer.exe\"\r\n";
  ASSERT_TRUE(write_batch_file(bat, text));
  const std::string bytes = testkit::read_bytes(bat);
  EXPECT_EQ(platform::decode_program_output(bytes), text);
#ifdef _WIN32
  EXPECT_NE(bytes, text) << "in the OEM code page, not UTF-8";
  ASSERT_TRUE(write_file_text(bat, "before"));
  Result<void> refused = write_batch_file(bat, "echo \xE4\xB8\xAD\r\n");  // U+4E2D
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "un caractère de ce texte ne peut pas être lu par l'invite de commandes (cmd)");
  EXPECT_EQ(testkit::read_bytes(bat), "before");
#else
  EXPECT_EQ(bytes, text);
#endif
}

}  // namespace
}  // namespace zelvin::core
