#include "tests/support/scoped_env.h"

#include "platform/system.h"

namespace zelvin::testkit {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(platform::env_var(name_)) {
  set_env_var(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env_var(name_, old_); }

}  // namespace zelvin::testkit
