#include "tests/support/temp_root.h"

namespace zelvin::testkit {

TempRoot::TempRoot(const std::function<void(core::Environment&)>& adjust)
    : root_(dir_.path() / "root"), previous_(core::environment()) {
  std::filesystem::create_directories(root_);
  std::filesystem::create_directories(outside());
  core::Environment env = core::product_environment();
  env.root = root_;
  env.use_services_base("https://127.0.0.1:9");
  if (adjust) adjust(env);
  core::set_environment(std::move(env));
}

TempRoot::~TempRoot() { core::set_environment(previous_); }

}  // namespace zelvin::testkit
