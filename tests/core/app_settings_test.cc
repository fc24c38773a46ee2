#include "core/app_settings.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace zelvin::core {
namespace {

TEST(AppSettings, PasswordsComeFromTheirVariablesOrTheDefaults) {
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", "");
  EXPECT_EQ(default_admin_password(), "TrivonKalex590");
  EXPECT_EQ(default_rcon_password(), "MervaxQuil847");  // empty counts as unset
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", "a$b c");
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", "r");
  EXPECT_EQ(default_admin_password(), "a$b c");
  EXPECT_EQ(default_rcon_password(), "r");
  testkit::set_env_var("ZELVIN_DEFAULT_ADMIN_PASSWORD", std::nullopt);
  testkit::set_env_var("ZELVIN_DEFAULT_RCON_PASSWORD", std::nullopt);
}

}  // namespace
}  // namespace zelvin::core
