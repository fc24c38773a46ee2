// The claim on a root folder: the first one holds it for as long as this process runs,
// and a later claim on that folder, in any spelling the system takes for it, is refused.
// The claim makes nothing under the root.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, TheFirstClaimOnARootHoldsAndLaterOnesAreRefused) {
  testkit::TempDir dir;
  fs::create_directories(dir.path() / "runtime");
  const testkit::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", (dir.path() / "runtime").string());
  const auto root = dir.path() / "Zelvin";
  ASSERT_EQ(claim_single_instance(root), InstanceClaim::claimed);
  EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_here);
  EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_here);
  std::vector<fs::path> spellings = {dir.path() / "." / "Zelvin", dir.path() / "Other" / ".." / "Zelvin",
                                     dir.path() / "Zelvin" / ""};
#ifdef _WIN32
  std::wstring upper = root.wstring();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
  spellings.emplace_back(upper);
#endif
  for (const fs::path& spelling : spellings) {
    EXPECT_EQ(claim_single_instance(spelling), InstanceClaim::held_here) << spelling;
  }
  EXPECT_FALSE(fs::exists(root)) << "the claim made the root";
  EXPECT_EQ(claim_single_instance(dir.path() / "Other"), InstanceClaim::claimed);
  EXPECT_NE(instance_key(root), instance_key(dir.path() / "Other"));
}

#ifndef _WIN32
TEST(SingleInstance, TheLockLiesInTheRuntimeFolderNamedAfterTheRoot) {
  testkit::TempDir dir;
  const fs::path runtime = dir.path() / "runtime";
  fs::create_directories(runtime);
  const testkit::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());
  const fs::path root = dir.path() / "Zelvin";
  const fs::path lock = instance_lock_file(root);
  EXPECT_EQ(lock, runtime / ("zelvin-" + instance_key(root) + ".lock"));
  ASSERT_EQ(claim_single_instance(root), InstanceClaim::claimed);
  EXPECT_TRUE(fs::is_regular_file(lock));
  EXPECT_FALSE(fs::exists(root));
  // A root reached through a link is the same root.
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  ASSERT_EQ(claim_single_instance(dir.path() / "real"), InstanceClaim::claimed);
  EXPECT_EQ(claim_single_instance(dir.path() / "link"), InstanceClaim::held_here);
}

TEST(SingleInstance, WithoutARuntimeFolderTheLockLiesInAPrivateFolderOfTheUser) {
  testkit::TempDir dir;
  const testkit::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", std::nullopt);
  const testkit::ScopedEnv temporary("TMPDIR", dir.path().string());
  const fs::path root = dir.path() / "Zelvin";
  const fs::path lock = instance_lock_file(root);
  ASSERT_FALSE(lock.empty());
  EXPECT_EQ(lock.parent_path().parent_path(), dir.path());
  ASSERT_EQ(claim_single_instance(root), InstanceClaim::claimed);
  EXPECT_EQ(claim_single_instance(root), InstanceClaim::held_here);
  EXPECT_EQ(fs::status(lock.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(root));

  // A folder of that name that others may enter is not the user's own: no lock goes there,
  // and the claim is not refused for it.
  fs::permissions(lock.parent_path(), fs::perms::all);
  EXPECT_TRUE(instance_lock_file(root).empty());
  EXPECT_EQ(claim_single_instance(root), InstanceClaim::claimed);
}
#endif

}  // namespace
}  // namespace zelvin::platform
