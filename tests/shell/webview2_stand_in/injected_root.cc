// The test's copy of the program is the program itself (its main, its start-up, its
// window) with this one file more: before main runs, it installs the root folder that the
// test names in ZELVIN_TEST_ROOT and sends every public service to a closed loopback port,
// as the test host does. The product reads no setting for either.
#include <cstdio>
#include <cstdlib>

#include "core/environment.h"
#include "platform/system.h"
#include "platform/utf8_path.h"

namespace {

using namespace zelvin;

[[maybe_unused]] const bool root_installed = [] {
  const auto root = platform::env_var("ZELVIN_TEST_ROOT");
  if (!root || root->empty() || !platform::utf8_path(*root).is_absolute()) {
    std::fputs("ZELVIN_TEST_ROOT must name the test's root folder\n", stderr);
    std::_Exit(2);
  }
  core::Environment env = core::product_environment();
  env.root = platform::utf8_path(*root);
  env.use_services_base("https://127.0.0.1:9");
  core::set_environment(std::move(env));
  return true;
}();

}  // namespace
