#include "core/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvin::core {
namespace {

TEST(OutsideText, QuotedTextIsShortCleanAndWithoutCredentials) {
  const std::string e_acute = "\xC3\xA9";
  std::string many_e;
  for (int i = 0; i < 400; ++i) many_e += e_acute;
  std::string first_300_e;
  for (int i = 0; i < 300; ++i) first_300_e += e_acute;
  const struct {
    const char* what;
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", "HTTP 404 Not Found", "HTTP 404 Not Found"},
      {"password", "https://user:secret@host.example/missing.jar", "https://host.example/missing.jar"},
      {"user only, any letter case, a port", "HTTP://token@host:8443?q", "HTTP://host:8443?q"},
      {"at signs in the password", "https://u:p@ss@host/", "https://host/"},
      {"a line break inside", "https://us\ner:pw@host/", "https://host/"},
      {"two links", "ftp://a:b@one/ then https://c:d@two", "ftp://one/ then https://two"},
      {"an at sign past the host is kept", "https://host/a@b?c@d", "https://host/a@b?c@d"},
      {"control characters", "a\r\nb\tc\x7f" "d\xC2\x85" "e\x1B", "a  b c d e "},
      {"invalid UTF-8", "bad \xFF end", "bad \xEF\xBF\xBD end"},
      {"300 characters", std::string(300, 'a'), std::string(300, 'a')},
      {"301 characters", std::string(301, 'a'), std::string(300, 'a') + "…"},
      {"two-byte characters count once", many_e, first_300_e + "…"},
      {"the cut after a two-byte character", std::string(299, 'a') + e_acute + e_acute,
       std::string(299, 'a') + e_acute + "…"},
      {"credentials removed before the cut", "https://" + std::string(500, 'u') + ":pw@host/x", "https://host/x"},
      {"no slash after the scheme", "http:u:pw@host/x", "http:host/x"},
      {"one slash", "https:/u:pw@host/x", "https:/host/x"},
      {"backslashes", "https:\\\\u:pw@host/x", "https:\\\\host/x"},
      {"slashes and backslashes mixed", "wss:/\\/u:pw@host", "wss:/\\/host"},
      {"a blank in the password", "https://u:p w@host/x", "https://host/x"},
      {"upper-case schemes", "HTTP:u:pw@a/ Https:/u:pw@b/ WS://u:pw@c/ FTP:u@d", "HTTP:a/ Https:/b/ WS://c/ FTP:d"},
      {"inside an error text", "Adresse refusée (HTTPS requis): http:u:pw@host/x.", "Adresse refusée (HTTPS requis): http:host/x."},
      {"several links, each with its own", "voir ws:a:b@one/x, puis ftp:\\\\c:d@two?q et https:e@three#f",
       "voir ws:one/x, puis ftp:\\\\two?q et https:three#f"},
      {"an at sign after the first slash is a path", "http:host/u:pw@x", "http:host/u:pw@x"},
      {"an at sign after a query or a fragment", "https:host?u:pw@x https:host#u@x", "https:host?u:pw@x https:host#u@x"},
      {"a scheme glued to a longer one is another", "xhttp:u:pw@host/", "xhttp:u:pw@host/"},
      {"another scheme: only after ://", "sftp:u:pw@host/ sftp://u:pw@host/", "sftp:u:pw@host/ sftp://host/"},
      {"another scheme: a blank ends the host", "svn://u:p w@host/", "svn://u:p w@host/"},
      {"a longer scheme ending in a listed one", "git+https://u:pw@host/", "git+https://host/"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.what;
}

TEST(OutsideText, CappedTextKeepsLinesAndCutsLongText) {
  EXPECT_EQ(capped_text("line 1\nline 2", RECORDED_ERROR_CHARS), "line 1\nline 2");
  EXPECT_EQ(capped_text(std::string(RECORDED_ERROR_CHARS, 'x'), RECORDED_ERROR_CHARS), std::string(RECORDED_ERROR_CHARS, 'x'));
  EXPECT_EQ(capped_text(std::string(8 << 20, 'x'), RECORDED_ERROR_CHARS), std::string(RECORDED_ERROR_CHARS, 'x') + "…");
}

}  // namespace
}  // namespace zelvin::core
