/*
 * Checks page_key_for against a table: scheme zelvin with host localhost yields the path without
 * query or fragment, so "/main.js?v=2" gives "/main.js", while another host, another scheme or a
 * form without "//" yields nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/app_origin.h"

namespace {

using zelvin::shell::page_key_for;

TEST(AppOrigin, AddressesOnTheOriginAskForThePageFileOfTheirPath) {
  const struct {
    const char* uri;
    std::optional<std::string> key;
  } cases[] = {
      {"zelvin://localhost/index.html", "/index.html"},
      {"zelvin://localhost/main.js?v=2", "/main.js"},
      {"zelvin://localhost/styles.css#top", "/styles.css"},
      {"zelvin://localhost/", "/"},
      {"zelvin://other/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
      {"zelvin:index.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_key_for(c.uri), c.key) << c.uri;
}

}  // namespace
