// The claim on a root folder: the first one holds it for as long as this process runs, and
// a later claim on that folder, in any spelling the system takes for it, is refused.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

TEST(SingleInstance, TheFirstClaimOnARootHoldsAndLaterOnesAreRefused) {
  testkit::TempDir dir;
  const auto root = dir.path() / "Zelvin";
  ASSERT_TRUE(claim_single_instance(root));
  EXPECT_FALSE(claim_single_instance(root));
  EXPECT_FALSE(claim_single_instance(root));
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_directory(root)) << "the lock's folder";
#else
  std::wstring upper = root.wstring();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
  EXPECT_FALSE(claim_single_instance(upper)) << "the same folder in other letters";
#endif
  EXPECT_TRUE(claim_single_instance(dir.path() / "Other"));
}

}  // namespace
}  // namespace zelvin::platform
