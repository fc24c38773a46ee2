// The claim on a root folder: the first one holds it for as long as this process runs,
// and a later claim on that folder, in any spelling the system takes for it, is refused.
// The claim makes nothing under the root.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, TheFirstClaimOnARootHoldsAndLaterOnesAreRefused) {
  testkit::TempDir dir;
  fs::create_directories(dir.path() / "home");
  const InstanceLockFolders folders{
      .home = dir.path() / "home", .user_runtime_folders = dir.path() / "users", .temporary = dir.path() / "tmp"};
  const auto root = dir.path() / "Zelvin";
  ASSERT_EQ(claim_single_instance(root, folders), InstanceClaim::claimed);
  EXPECT_EQ(claim_single_instance(root, folders), InstanceClaim::held_here);
  EXPECT_EQ(claim_single_instance(root, folders), InstanceClaim::held_here);
  std::vector<fs::path> spellings = {dir.path() / "." / "Zelvin", dir.path() / "Other" / ".." / "Zelvin",
                                     dir.path() / "Zelvin" / ""};
#ifdef _WIN32
  std::wstring upper = root.wstring();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
  spellings.emplace_back(upper);
#endif
  for (const fs::path& spelling : spellings) {
    EXPECT_EQ(claim_single_instance(spelling, folders), InstanceClaim::held_here) << spelling;
  }
  EXPECT_FALSE(fs::exists(root)) << "the claim made the root";
  EXPECT_EQ(claim_single_instance(dir.path() / "Other", folders), InstanceClaim::claimed);
  EXPECT_NE(instance_key(root), instance_key(dir.path() / "Other"));
}

}  // namespace
}  // namespace zelvin::platform
