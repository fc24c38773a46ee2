#include "core/environment.h"

#include <gtest/gtest.h>

#include "platform/system.h"

namespace zelvin::core {
namespace {

TEST(Environment, ProductRootIsZelvinInHome) {
#ifdef _WIN32
  EXPECT_EQ(product_environment().root, std::filesystem::path(L"C:\\Zelvin"));
#else
  EXPECT_EQ(product_environment().root, platform::home_dir() / "Zelvin");
#endif
}

TEST(Environment, SetKeepsEarlierReferencesValid) {
  const Environment before = environment();
  const Environment& held = environment();
  Environment next = before;
  next.root = "/elsewhere";
  set_environment(next);
  EXPECT_EQ(environment().root, "/elsewhere");
  EXPECT_EQ(held.root, before.root);  // still readable after the replacement
  set_environment(before);
}

TEST(Environment, ServicesBasePointsEveryService) {
  Environment env;
  env.use_services_base("https://127.0.0.1:4443");
  for (const std::string& base : {env.services.mojang_meta, env.services.paper, env.services.fabric_meta,
                                  env.services.forge_files, env.services.forge_maven, env.services.adoptium,
                                  env.services.steamcmd, env.services.vcredist, env.services.directx,
                                  env.services.docker_download, env.services.playit_release,
                                  env.services.playit_api}) {
    EXPECT_EQ(base, "https://127.0.0.1:4443");
  }
}

}  // namespace
}  // namespace zelvin::core
