#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace zelvin::testkit {

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

WithoutStandardStreams::WithoutStandardStreams() = default;
WithoutStandardStreams::~WithoutStandardStreams() = default;

}  // namespace zelvin::testkit
