/*
 * Checks the home folder lookup, environment reads and the opening of a link, with variables
 * overridden for one scope at a time. A script named xdg-open, found first in PATH, stands in for
 * the desktop's opener. It reports its process id and argument through a file the test waits for.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/platform/test_util.h"

namespace zelvin::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(System, HomeDirPrefersHomeThenTheUserRecord) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  {
    ScopedEnv home("HOME", "/zelvin/home");
    EXPECT_EQ(home_dir(), "/zelvin/home");
  }
  // Unset and empty HOME both fall back to the user record.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv home("HOME", value);
    EXPECT_EQ(home_dir(), user->pw_dir);
  }
}

TEST(System, EnvVar) {
  ScopedEnv set("ZELVIN_TEST_SET", "valeur é");
  ScopedEnv empty("ZELVIN_TEST_EMPTY", "");
  ScopedEnv unset("ZELVIN_TEST_UNSET", std::nullopt);
  EXPECT_EQ(env_var("ZELVIN_TEST_SET"), "valeur é");
  EXPECT_EQ(env_var("ZELVIN_TEST_EMPTY"), "");
  EXPECT_EQ(env_var("ZELVIN_TEST_UNSET"), std::nullopt);
}

TEST(System, OpensWithXdgOpenAndReapsIt) {
  TempDir bin, out;
  const auto log = out.path / "opened";
  // Written under another name and then moved, so the log never appears half written to the wait
  // below.
  test::write_file(bin.path / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n%s' \"$$\" \"$1\" > \"$ZELVIN_OPEN_LOG.tmp\"\n"
                   "mv \"$ZELVIN_OPEN_LOG.tmp\" \"$ZELVIN_OPEN_LOG\"\n",
                   true);
  // The system folders stay in PATH because the script calls mv.
  ScopedEnv path("PATH", bin.path.string() + ":/usr/bin:/bin");
  ScopedEnv where("ZELVIN_OPEN_LOG", log.string());
  const std::string target = "https://example.org/a b?x=1&y=$(id)";  // one argument, no shell
  ASSERT_TRUE(open_with_default_handler(target).ok());
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(log); }));
  const std::string text = test::read_file(log);
  const auto newline = text.find('\n');
  EXPECT_EQ(text.substr(newline + 1), target);
  const pid_t pid = std::stoi(text.substr(0, newline));
  // A zombie still answers signal 0, so this passes only once the child has been waited for.
  EXPECT_TRUE(test::eventually([&] { return test::process_reaped(pid); })) << "xdg-open left a zombie";
}

TEST(System, OpenFailsWithoutXdgOpen) {
  TempDir empty;
  // An empty folder as the whole PATH hides any installed xdg-open.
  ScopedEnv path("PATH", empty.path.string());
  auto opened = open_with_default_handler("https://example.org");
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace zelvin::platform
