#include "platform/text.h"

#include <gtest/gtest.h>

#include <optional>

#include <string_view>
#include <vector>

#include "platform/path_case.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include "platform/oem_text.h"
#endif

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

// Windows names are UTF-16 that need not be valid: every one has a text, and its text
// leads back to it. A lone surrogate's text is not valid UTF-8.
TEST(PathText, EveryUtf16NameHasATextThatLeadsBack) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},                 // a surrogate pair
      {std::u16string(u"a") + char16_t(0xD800), "a\xED\xA0\x80"},  // lone high
      {std::u16string(1, char16_t(0xDC00)) + u"b", "\xED\xB0\x80" "b"},  // lone low
      {std::u16string(1, char16_t(0xDC00)) + char16_t(0xD800), "\xED\xB0\x80\xED\xA0\x80"},  // reversed pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    EXPECT_EQ(is_valid_utf8(c.utf8), c.utf8.find('\xED') == std::string::npos);
  }
  // Other bytes that are no UTF-8 each become one U+FFFD.
  EXPECT_EQ(utf16_from_utf8("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(utf16_from_utf8("\xE2\x82" "x"), u"\uFFFDx");
  EXPECT_EQ(utf16_from_utf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

TEST(PathText, APathAndItsTextLeadToEachOther) {
#ifdef _WIN32
  const std::filesystem::path odd = std::wstring(L"C:\\Zelvin\\jdk-") + static_cast<wchar_t>(0xD800);
#else
  const std::filesystem::path odd = "/zelvin/jdk-\xFF";
#endif
  EXPECT_FALSE(is_valid_utf8(path_utf8(odd)));
  EXPECT_EQ(utf8_path(path_utf8(odd)), odd);
  EXPECT_EQ(path_utf8(utf8_path("caf\xC3\xA9")), "caf\xC3\xA9");
}

TEST(CaseFolded, OneKeyForTheSpellingsOfOneFile) {
  const auto key = [](std::string_view text) { return case_folded(utf8_path(text)); };
#ifdef _WIN32
  EXPECT_EQ(key("C:\\Zelvin\\servers\\\xC3\x89lan"), key("c:\\ZELVIN\\servers\\\xC3\xA9LAN"));  // Élan, éLAN
  EXPECT_EQ(key("Alpha"), key("aLPHA"));
  EXPECT_NE(key("Alpha"), key("Alpha2"));
#else
  EXPECT_NE(key("/srv/Alpha"), key("/srv/alpha"));
  EXPECT_EQ(key("/srv/Alpha"), utf8_path("/srv/Alpha"));
#endif
}

#ifdef _WIN32
// A batch file's bytes in the console's code page: the two usual OEM pages keep what they
// hold and refuse the rest (no best-fit "a" for "ā"); UTF-8 keeps everything.
TEST(BatchFileBytes, EachConsoleCodePage) {
  const std::string cafe = "caf\xC3\xA9";                      // café
  const std::string oslash = "\xC3\x98";                       // Ø
  const std::string others = "\xC5\x93 \xE2\x82\xAC \xE2\x80\x99 \xE2\x80\x94 \xF0\x9F\x98\x80";  // œ € ’ — 😀
  const std::string a_macron = "\xC4\x81";                     // ā
  const struct {
    unsigned page;
    std::string utf8;
    std::optional<std::string> bytes;
  } cases[] = {
      {437, cafe, "caf\x82"},       {850, cafe, "caf\x82"},     {65001, cafe, cafe},
      {437, oslash, std::nullopt},  {850, oslash, "\x9D"},        {65001, oslash, oslash},
      {437, others, std::nullopt},  {850, others, std::nullopt}, {65001, others, others},
      {437, a_macron, std::nullopt}, {850, a_macron, std::nullopt}, {65001, a_macron, a_macron},
      {437, "", ""},                {65001, "", ""},
      {437, "caf\xC3", std::nullopt}, {65001, "caf\xC3", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_page_bytes(c.utf8, c.page), c.bytes) << c.page << " " << testing::PrintToString(c.utf8);
  }
}
#endif

TEST(Utf8Prefix, CutsBetweenCharacters) {
  const std::string_view text = "a\u00e9\u20ac\U0001F600";  // characters of 1, 2, 3 and 4 bytes
  const std::pair<std::size_t, std::size_t> kept[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3},
                                                      {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const auto& [max, bytes] : kept) EXPECT_EQ(utf8_prefix(text, max), text.substr(0, bytes)) << max;
}

}  // namespace
}  // namespace zelvin::platform
