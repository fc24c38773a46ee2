/*
 * Checks the page files built into the program against their sources: each must decode to the same
 * bytes, answer only to its exact key and get its content type from its extension. The sources are
 * read when the test runs, from paths fixed at compile time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/page_files.h"

namespace {

using namespace zelvin::shell;

// The markup and the style sheet are ui/'s own files; the script is the bundle of ui/src.
std::string source_file(const std::string& name) {
  const std::filesystem::path path = name == "main.js"      ? std::filesystem::path(ZELVIN_PAGE_SCRIPT)
                                     : name == "styles.css" ? std::filesystem::path(ZELVIN_PAGE_STYLES)
                                                            : std::filesystem::path(ZELVIN_UI_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, which the caller's ASSERT_FALSE reports by
  // name.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageFiles, EachDecodesToItsSourceByteForByte) {
  // Makes a fourth embedded file fail here until the list below names it too.
  ASSERT_EQ(embedded_page_files().size(), 3u);
  for (const std::string name : {"index.html", "styles.css", "main.js"}) {
    const std::string source = source_file(name);
    ASSERT_FALSE(source.empty()) << name;
    const auto plain = read_page_file("/" + name);
    ASSERT_TRUE(plain.has_value()) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not two whole files.
    EXPECT_TRUE(*plain == source) << name << ": " << plain->size() << " bytes for " << source.size();
  }
  for (const EmbeddedFile& file : embedded_page_files()) EXPECT_LT(file.stored_size, file.plain_size) << file.key;
}

TEST(PageFiles, OnlyTheExactKeysAreFiles) {
  // Near misses of real keys: the lookup must not fold case, resolve dots, drop a query or merge
  // slashes.
  for (const char* key : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/./index.html",
                          "/../ui/index.html", "/main.js?x=1", "//main.js"}) {
    EXPECT_FALSE(read_page_file(key).has_value()) << key;
  }
}

TEST(PageFiles, ContentTypeFollowsTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/styles.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/main.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/logo.png"), "application/octet-stream");
}

}  // namespace
