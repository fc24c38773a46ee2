#include "core/batch_text.h"

#include <gtest/gtest.h>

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
