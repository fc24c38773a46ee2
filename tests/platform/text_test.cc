#include "platform/text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zelvin::platform {
namespace {

TEST(Utf8, Validity) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // été € 😀
      {"\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},          // U+0800 U+FFFF U+10FFFF
      {std::string("a\0b", 3), true},
      {"\x80", false},              // lone continuation
      {"\xC3", false},              // cut short
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\x80", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"ok\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidPart) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + R + "b"},
      {"\xC3", R},
      {"\xC3(", R + "("},
      {"\xE2\x82", R},                        // a cut-short prefix is one replacement
      {"\xE2\x82(", R + "("},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},                    // never-valid lead, then a lone continuation
      {"\xE0\x80\xAF", R + R + R},            // overlong: every byte on its own
      {"\xED\xA0\x80", R + R + R},            // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},    // above U+10FFFF
      {"\xFF\xFE", R + R},
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(c.bytes)));
  }
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpace) {
  const struct {
    std::string text;
    std::string both;
    std::string end;
  } cases[] = {
      {"", "", ""},
      {" \t\r\n\v\f", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\nline\r\n", "line", "\nline"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x"},                       // no-break, ideographic
      {"\xE2\x80\xAFx\xC2\x85\xE2\x81\x9F\xE2\x80\xA8", "x", "\xE2\x80\xAFx"},  // narrow nbsp, NEL, math, line sep
      {"\xE1\x9A\x80x\xE2\x80\x8A", "x", "\xE1\x9A\x80x"},               // ogham, hair space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero width: not space
      {"\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},               // Mongolian vowel separator: not space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode(c.text), c.both) << testing::PrintToString(c.text);
    EXPECT_EQ(trim_unicode_end(c.text), c.end) << testing::PrintToString(c.text);
  }
}

TEST(SplitLines, LineFeedsEndLinesAndTakeOneCarriageReturnAlong) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n\nb", {"a", "", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\n", {"a\r"}},        // one carriage return only
      {"a\rb\n", {"a\rb"}},         // not a line end on its own
      {"a\nb\r", {"a", "b\r"}},     // a last line without line feed stays as it is
      {" x \n\t\n", {" x ", "\t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(SplitUnicodeSpace, PiecesBetweenRunsOfWhiteSpace) {
  const struct {
    std::string text;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"a", {"a"}},
      {"  a  b\tc\r\n", {"a", "b", "c"}},
      {"a\xC2\xA0" "b\xE3\x80\x80\xE2\x80\x83" "c", {"a", "b", "c"}},  // no-break, ideographic, em spaces
      {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_unicode_space(c.text), c.pieces) << testing::PrintToString(c.text);
}

TEST(ProgramOutput, ValidUtf8StaysOtherBytesAreDecoded) {
  EXPECT_EQ(decode_program_output("caf\xC3\xA9 \xE2\x9C\x93"), "caf\xC3\xA9 \xE2\x9C\x93");
  EXPECT_EQ(decode_program_output(""), "");
#ifdef _WIN32
  // cmd writes "café" in the OEM code page (437 or 850: é is 0x82 in both).
  EXPECT_EQ(decode_program_output("caf\x82"), "caf\xC3\xA9");
#else
  EXPECT_EQ(decode_program_output("caf\x82"), "caf\xEF\xBF\xBD");
#endif
}

}  // namespace
}  // namespace zelvin::platform
