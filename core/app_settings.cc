#include "core/app_settings.h"

#include <optional>

#include "platform/system.h"

namespace zelvin::core {
namespace {

std::string setting(const char* variable, const char* fallback) {
  std::optional<std::string> value = platform::env_var(variable);
  return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

std::string default_admin_password() { return setting("ZELVIN_DEFAULT_ADMIN_PASSWORD", "TrivonKalex590"); }

std::string default_rcon_password() { return setting("ZELVIN_DEFAULT_RCON_PASSWORD", "MervaxQuil847"); }

}  // namespace zelvin::core
