#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/server_paths.h"
#include "platform/utf8_path.h"
#include "shell/web_data_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zelvin;

#ifdef _WIN32
constexpr const char* DATA_VARIABLE = "LOCALAPPDATA";
constexpr const char* HOME_VARIABLE = "USERPROFILE";
const std::filesystem::path HOME_DATA = std::filesystem::path("AppData") / "Local" / "zelvin";
#else
constexpr const char* DATA_VARIABLE = "XDG_DATA_HOME";
constexpr const char* HOME_VARIABLE = "HOME";
const std::filesystem::path HOME_DATA = std::filesystem::path(".local") / "share" / "zelvin";
#endif

// The page's storage stays in one folder of the user's from run to run: the system's
// per-user data folder when it is set as an absolute path, else the same under the home.
TEST(WebDataFolder, IsTheUsersDataFolderOrItsPlaceUnderTheHome) {
  testkit::TempDir dir;
  const auto accented = dir.path() / platform::utf8_path("Hélène");
  testkit::ScopedEnv home(HOME_VARIABLE, core::path_text(dir.path()));

  const struct {
    std::optional<std::string> value;
    std::filesystem::path expected;
  } cases[] = {
      {core::path_text(accented), accented / "zelvin"},
      {std::string("relative"), dir.path() / HOME_DATA},
      {std::string(), dir.path() / HOME_DATA},
      {std::nullopt, dir.path() / HOME_DATA},
  };
  for (const auto& c : cases) {
    testkit::ScopedEnv variable(DATA_VARIABLE, c.value);
    EXPECT_EQ(shell::web_data_folder(), c.expected) << c.value.value_or("(unset)");
  }
}

}  // namespace
