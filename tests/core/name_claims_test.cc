#include <gtest/gtest.h>

#include <optional>

#include "core/name_claims.h"

namespace zelvin::core {
namespace {

TEST(NameClaims, AllOrNothingAndLetGoAtTheEnd) {
  std::optional<NameClaim> rename;
  rename.emplace(std::vector<std::string>{"Old", "New"}, NameWork::rename);
  ASSERT_TRUE(rename->held());
  EXPECT_EQ(name_claim("New"), NameWork::rename);

  // One name taken: the other is not claimed either, and the conflict says by what.
  const NameClaim deletion({"Free", "New"}, NameWork::deletion);
  ASSERT_FALSE(deletion.held());
  EXPECT_EQ(deletion.conflict()->name, "New");
  EXPECT_EQ(deletion.conflict()->work, NameWork::rename);
  EXPECT_EQ(name_claim("Free"), std::nullopt);

  // The body runs only for a free name.
  int ran = 0;
  EXPECT_FALSE(while_unclaimed("Old", [&] { ++ran; }));
  EXPECT_TRUE(while_unclaimed("Free", [&] { ++ran; }));
  EXPECT_EQ(ran, 1);

  rename.reset();
  EXPECT_EQ(name_claim("Old"), std::nullopt);
  EXPECT_EQ(name_claim("New"), std::nullopt);
  EXPECT_TRUE(NameClaim({"New"}, NameWork::creation).held());
}

TEST(NameClaims, OneFolderIsClaimedOnce) {
  // A rename to the same name, or on Windows to the same name in other letters, holds one
  // folder: the claim doesn't trip over itself, and it all goes at the end.
  {
    const NameClaim same({"Alpha", "Alpha"}, NameWork::rename);
    EXPECT_TRUE(same.held());
    const NameClaim cased({"Beta", "BETA"}, NameWork::rename);
    EXPECT_TRUE(cased.held());
#ifdef _WIN32
    EXPECT_EQ(name_claim("bEtA"), NameWork::rename);
#else
    EXPECT_EQ(name_claim("bEtA"), std::nullopt);
#endif
  }
  for (const char* name : {"Alpha", "Beta", "BETA"}) EXPECT_EQ(name_claim(name), std::nullopt) << name;
}

}  // namespace
}  // namespace zelvin::core
