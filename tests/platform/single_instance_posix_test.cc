// Where the lock of a root lies: one lock for a user and a root, whatever the environment
// of the start, in a folder that only that user may enter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/single_instance.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// A test folder given to the ordinary user, with the lock's base folders in it.
struct LockWorld {
  LockWorld() {
    fs::create_directories(dir.path() / "users");
    fs::create_directories(dir.path() / "tmp");
    fs::create_directories(dir.path() / "elsewhere");
    testkit::give_to_ordinary_user(dir.path());
  }
  fs::path runtime() const { return dir.path() / "users" / uid; }
  fs::path own_temporary() const { return dir.path() / "tmp" / ("zelvin-" + uid); }

  testkit::TempDir dir;
  InstanceLockFolders folders{dir.path() / "users", dir.path() / "tmp"};
  const std::string uid = testkit::run_as_ordinary_user([] { return std::to_string(::getuid()); }).value_or("?");
};

std::string claim_text(InstanceClaim claim) { return claim == InstanceClaim::claimed ? "claimed" : "held"; }

// The runtime folder that a start's environment names goes for nothing: both starts meet
// the one lock of the user, in their own runtime folder or, without one, in their folder
// in the temporary folder.
TEST(SingleInstancePosix, TwoStartsUnderDifferentEnvironmentsMeetOneLock) {
  using Env = std::optional<std::string>;
  struct Case {
    Env first;
    Env second;
  };
  for (const bool with_runtime : {true, false}) {
    LockWorld world;
    if (with_runtime) {
      fs::create_directory(world.runtime());
      fs::permissions(world.runtime(), fs::perms::owner_all);
      testkit::give_to_ordinary_user(world.runtime());
    }
    const std::string elsewhere = (world.dir.path() / "elsewhere").string();
    const Case cases[] = {
        {std::nullopt, elsewhere},
        {elsewhere, std::nullopt},
        {elsewhere, "/"},
        {"run", std::nullopt},  // not a full path
    };
    for (const Case& c : cases) {
      const auto seen = testkit::run_as_ordinary_user([&] {
        const fs::path root = world.dir.path() / "Zelvin";
        std::string text;
        {
          const testkit::ScopedEnv env("XDG_RUNTIME_DIR", c.first);
          text = claim_text(claim_single_instance(root, world.folders));
        }
        const testkit::ScopedEnv env("XDG_RUNTIME_DIR", c.second);
        return text + " " + claim_text(claim_single_instance(root, world.folders)) + " " +
               instance_lock_file(root, world.folders).parent_path().string();
      });
      if (!seen) return;  // skipped, or failed with what the child printed
      const fs::path folder = with_runtime ? world.runtime() : world.own_temporary();
      EXPECT_EQ(seen, "claimed held " + folder.string()) << c.first.value_or("(none)") << " then "
                                                        << c.second.value_or("(none)");
    }
  }
}

// The runtime folder named by the user's id is taken only when it is a real folder of the
// user that no one else may enter; else the lock goes to the user's private folder in the
// temporary folder, and without that either, the claim is not refused.
TEST(SingleInstancePosix, TheRuntimeFolderIsTakenOnlyWhenItIsTheUsersOwnAndClosed) {
  const bool as_root = ::geteuid() == 0;
  enum class Runtime { own, missing, link_to_own, group_may_enter, others_may_enter, another_users };
  struct Case {
    Runtime runtime;
    bool taken;
  };
  const Case cases[] = {
      {Runtime::own, true},
      {Runtime::missing, false},
      {Runtime::link_to_own, false},
      {Runtime::group_may_enter, false},
      {Runtime::others_may_enter, false},
      {Runtime::another_users, false},
  };
  for (const Case& c : cases) {
    if (c.runtime == Runtime::another_users && !as_root) continue;  // no other user to make it
    LockWorld world;
    const fs::path runtime = world.runtime();
    const fs::path real = world.dir.path() / "real";
    fs::create_directory(c.runtime == Runtime::link_to_own ? real : runtime);
    if (c.runtime == Runtime::missing) fs::remove(runtime);
    if (c.runtime == Runtime::link_to_own) fs::create_directory_symlink(real, runtime);
    const fs::path made = c.runtime == Runtime::link_to_own ? real : runtime;
    if (c.runtime != Runtime::missing) {
      if (c.runtime != Runtime::another_users) testkit::give_to_ordinary_user(made);
      fs::permissions(made, c.runtime == Runtime::group_may_enter    ? fs::perms::owner_all | fs::perms::group_exec
                            : c.runtime == Runtime::others_may_enter ? fs::perms::owner_all | fs::perms::others_exec
                                                                     : fs::perms::owner_all);
      if (c.runtime == Runtime::link_to_own) testkit::give_to_ordinary_user(runtime);
    }
    const auto seen = testkit::run_as_ordinary_user(
        [&] { return instance_lock_file(world.dir.path() / "Zelvin", world.folders).parent_path().string(); });
    if (!seen) return;
    EXPECT_EQ(seen, (c.taken ? runtime : world.own_temporary()).string()) << static_cast<int>(c.runtime);
  }

  // A folder of that name in the temporary folder that others may enter is not the user's
  // own either: there is no lock, and the claim is not refused.
  LockWorld world;
  const auto seen = testkit::run_as_ordinary_user([&] {
    const fs::path root = world.dir.path() / "Zelvin";
    const std::string first = claim_text(claim_single_instance(root, world.folders));
    fs::permissions(instance_lock_file(root, world.folders).parent_path(), fs::perms::all);
    return first + " " + instance_lock_file(root, world.folders).string() + "|" +
           claim_text(claim_single_instance(root, world.folders)) + " " +
           claim_text(claim_single_instance(root, world.folders));
  });
  if (!seen) return;
  EXPECT_EQ(seen, "claimed |claimed claimed");
}

// A root reached through a link is the folder the link names, also before that folder is
// made: both meet the same lock.
TEST(SingleInstancePosix, ARootThroughALinkMeetsTheLockOfWhatTheLinkNames) {
  testkit::TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  const InstanceLockFolders folders{dir.path() / "users", dir.path() / "tmp"};
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_directory_symlink("later", dir.path() / "soon");              // names a folder not made yet
  fs::create_directory_symlink(dir.path() / "soon", dir.path() / "again");  // a link to that link
  fs::create_directory_symlink("../deep/er", dir.path() / "real" / "up");   // relative, through a link
  struct Case {
    fs::path through;
    fs::path target;
  };
  const Case cases[] = {
      {dir.path() / "link", dir.path() / "real"},
      {dir.path() / "soon", dir.path() / "later"},
      {dir.path() / "again" / "sub", dir.path() / "later" / "sub"},
      {dir.path() / "link" / "up", dir.path() / "deep" / "er"},
      {dir.path() / "soon" / ".." / "real", dir.path() / "real"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(instance_key(c.through), instance_key(c.target)) << c.through;
    const testkit::TempDir runs;  // a lock folder of its own for each case
    const InstanceLockFolders own{runs.path() / "users", runs.path()};
    ASSERT_EQ(claim_single_instance(c.through, own), InstanceClaim::claimed) << c.through;
    EXPECT_EQ(claim_single_instance(c.target, own), InstanceClaim::held_here) << c.through;
  }
}

}  // namespace
}  // namespace zelvin::platform
