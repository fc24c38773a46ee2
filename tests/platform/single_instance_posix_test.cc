// Where the lock of a root lies: one lock for a user and a root, whatever the environment
// of the start, in a folder that only that user may enter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/single_instance.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// A test folder given to the ordinary user, with the lock's base folders in it: a home that
// is theirs, or none at all.
struct LockWorld {
  explicit LockWorld(bool with_home = true) {
    fs::create_directories(dir.path() / "users");
    fs::create_directories(dir.path() / "tmp");
    fs::create_directories(dir.path() / "elsewhere");
    if (with_home) fs::create_directories(dir.path() / "home");
    testkit::give_to_ordinary_user(dir.path());
  }
  fs::path home_folder() const { return dir.path() / "home" / ".cache" / "zelvin"; }
  fs::path runtime() const { return dir.path() / "users" / uid; }
  fs::path own_temporary() const { return dir.path() / "tmp" / ("zelvin-" + uid); }
  fs::path lock_folder() const { return instance_lock_file(dir.path() / "Zelvin", folders).parent_path(); }

  testkit::TempDir dir;
  InstanceLockFolders folders{.home = dir.path() / "home",
                              .user_runtime_folders = dir.path() / "users",
                              .temporary = dir.path() / "tmp"};
  const std::string uid = testkit::run_as_ordinary_user([] { return std::to_string(::getuid()); }).value_or("?");
};

std::string claim_text(InstanceClaim claim) { return claim == InstanceClaim::claimed ? "claimed" : "held"; }

// The runtime folder that a start's environment names goes for nothing: both starts meet
// the one lock of the user, in their folder in their home or, without a home, in their own
// runtime folder or, without one, in their folder in the temporary folder.
TEST(SingleInstancePosix, TwoStartsUnderDifferentEnvironmentsMeetOneLock) {
  using Env = std::optional<std::string>;
  struct Case {
    Env first;
    Env second;
  };
  enum class Place { home, runtime, temporary };
  for (const Place place : {Place::home, Place::runtime, Place::temporary}) {
    LockWorld world(place == Place::home);
    if (place != Place::temporary) {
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
               world.lock_folder().string();
      });
      if (!seen) return;  // skipped, or failed with what the child printed
      const fs::path folder = place == Place::home      ? world.home_folder()
                              : place == Place::runtime ? world.runtime()
                                                        : world.own_temporary();
      EXPECT_EQ(seen, "claimed held " + folder.string()) << c.first.value_or("(none)") << " then "
                                                        << c.second.value_or("(none)");
    }
  }
}

// The folder in the home is made private when missing, and taken only when it, and the
// .cache folder it lies in, are the user's own and no one else may change them; else the
// lock goes where it goes without a home.
TEST(SingleInstancePosix, TheHomeFolderIsTakenOnlyWhenItIsTheUsersOwnAndClosed) {
  const bool as_root = ::geteuid() == 0;
  enum class Home { missing, readable, group_may_write, link_to_own, another_users, cache_another_users, cache_link };
  struct Case {
    Home home;
    bool taken;
  };
  const Case cases[] = {
      {Home::missing, true},
      {Home::readable, true},
      {Home::group_may_write, false},
      {Home::link_to_own, false},
      {Home::another_users, false},
      {Home::cache_another_users, false},
      {Home::cache_link, true},  // .cache kept elsewhere by the user
  };
  for (const Case& c : cases) {
    const bool someone_elses = c.home == Home::another_users || c.home == Home::cache_another_users;
    if (someone_elses && !as_root) continue;  // no other user to make it
    LockWorld world;
    const fs::path own = world.home_folder();
    const fs::path cache = own.parent_path();
    const fs::path real = world.dir.path() / "real";
    if (c.home == Home::cache_link) {
      fs::create_directory(real);
      fs::create_directory_symlink(real, cache);
    } else if (c.home != Home::missing) {
      fs::create_directory(cache);
      fs::permissions(cache, c.home == Home::cache_another_users ? fs::perms::owner_all | fs::perms::others_exec
                                                                  : fs::perms::owner_all);
      fs::create_directory(c.home == Home::link_to_own ? real : own);
      if (c.home == Home::link_to_own) fs::create_directory_symlink(real, own);
      const fs::perms opened = c.home == Home::readable          ? fs::perms::others_read | fs::perms::others_exec
                               : c.home == Home::group_may_write ? fs::perms::group_write
                                                                 : fs::perms::none;
      fs::permissions(c.home == Home::link_to_own ? real : own, fs::perms::owner_all | opened);
    }
    testkit::give_to_ordinary_user(world.dir.path());
    if (c.home == Home::another_users) ::lchown(own.c_str(), 0, 0);
    if (c.home == Home::cache_another_users) ::lchown(cache.c_str(), 0, 0);
    const auto seen = testkit::run_as_ordinary_user([&] { return world.lock_folder().string(); });
    if (!seen) return;
    EXPECT_EQ(seen, (c.taken ? own : world.own_temporary()).string()) << static_cast<int>(c.home);
  }
}

// The runtime folder named by the user's id is taken only when it is a real folder of the
// user that no one else may enter; else the lock goes to the user's private folder in the
// temporary folder, and without that either, the claim is not refused. None of them has a
// home here.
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
    LockWorld world(false);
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
    const auto seen = testkit::run_as_ordinary_user([&] { return world.lock_folder().string(); });
    if (!seen) return;
    EXPECT_EQ(seen, (c.taken ? runtime : world.own_temporary()).string()) << static_cast<int>(c.runtime);
  }

  // A folder of that name in the temporary folder that others may enter is not the user's
  // own either: without a home, there is no private place of the user's and so no lock, and
  // the claim is not refused.
  LockWorld world(false);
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

// Another user who makes the user's name in the temporary folder first, as a folder, a link
// or a file, switches no lock off: the lock lies in the user's home, and a second start is
// refused.
TEST(SingleInstancePosix, AnotherUsersNameInTheTemporaryFolderLeavesTheLockOn) {
  const bool as_root = ::geteuid() == 0;
  enum class Planted { folder, link, file };
  for (const Planted planted : {Planted::folder, Planted::link, Planted::file}) {
    if (planted == Planted::folder && !as_root) continue;  // no other user to make it
    LockWorld world;
    const fs::path name = world.own_temporary();
    if (planted == Planted::folder) fs::create_directory(name);
    if (planted == Planted::link) fs::create_directory_symlink(world.dir.path() / "elsewhere", name);
    if (planted == Planted::file) std::ofstream(name) << "";
    ::lchown(name.c_str(), 0, 0);  // made by root when the tests run as root
    const auto seen = testkit::run_as_ordinary_user([&] {
      const fs::path root = world.dir.path() / "Zelvin";
      const std::string first = claim_text(claim_single_instance(root, world.folders));
      return first + " " + claim_text(claim_single_instance(root, world.folders)) + " " + world.lock_folder().string();
    });
    if (!seen) return;
    EXPECT_EQ(seen, "claimed held " + world.home_folder().string()) << static_cast<int>(planted);
  }
}

// A runtime folder that appears (a login) or goes (a logout) between two starts moves no
// lock: the second start meets the first one's.
TEST(SingleInstancePosix, TheRuntimeFolderComingOrGoingBetweenTwoStartsKeepsTheLock) {
  for (const bool appears : {true, false}) {
    LockWorld world;
    if (!appears) {
      fs::create_directory(world.runtime());
      fs::permissions(world.runtime(), fs::perms::owner_all);
      testkit::give_to_ordinary_user(world.runtime());
    }
    const auto seen = testkit::run_as_ordinary_user([&] {
      const fs::path root = world.dir.path() / "Zelvin";
      const std::string first = claim_text(claim_single_instance(root, world.folders));
      std::error_code ec;  // the child throws nothing: what went wrong shows in the answer
      if (appears) fs::create_directory(world.runtime(), ec);
      if (appears) fs::permissions(world.runtime(), fs::perms::owner_all, ec);
      if (!appears) fs::remove_all(world.runtime(), ec);  // with what a start left in it
      return first + " " + claim_text(claim_single_instance(root, world.folders));
    });
    if (!seen) return;
    EXPECT_EQ(seen, std::string("claimed held")) << (appears ? "the runtime folder came" : "the runtime folder went");
  }
}

// A root reached through a link is the folder the link names, also before that folder is
// made: both meet the same lock.
TEST(SingleInstancePosix, ARootThroughALinkMeetsTheLockOfWhatTheLinkNames) {
  testkit::TempDir dir;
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
    const InstanceLockFolders own{.home = runs.path(), .user_runtime_folders = runs.path(), .temporary = runs.path()};
    ASSERT_EQ(claim_single_instance(c.through, own), InstanceClaim::claimed) << c.through;
    EXPECT_EQ(claim_single_instance(c.target, own), InstanceClaim::held_here) << c.through;
  }
}

}  // namespace
}  // namespace zelvin::platform
