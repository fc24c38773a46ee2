#include "core/app_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace zelvin::core {
namespace {

TEST(AppSettings, PasswordsComeFromTheirVariablesOrTheDefaults) {
  ::unsetenv("ZELVIN_DEFAULT_ADMIN_PASSWORD");
  ::setenv("ZELVIN_DEFAULT_RCON_PASSWORD", "", 1);
  EXPECT_EQ(default_admin_password(), "TrivonKalex590");
  EXPECT_EQ(default_rcon_password(), "MervaxQuil847");  // empty counts as unset
  ::setenv("ZELVIN_DEFAULT_ADMIN_PASSWORD", "a$b c", 1);
  ::setenv("ZELVIN_DEFAULT_RCON_PASSWORD", "r", 1);
  EXPECT_EQ(default_admin_password(), "a$b c");
  EXPECT_EQ(default_rcon_password(), "r");
  ::unsetenv("ZELVIN_DEFAULT_ADMIN_PASSWORD");
  ::unsetenv("ZELVIN_DEFAULT_RCON_PASSWORD");
}

}  // namespace
}  // namespace zelvin::core
