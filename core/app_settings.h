#pragma once
// The application's own settings. Zelvin has no settings file: each setting is read from
// its environment variable when set and non-empty, and has a default value otherwise.
// Their values are secrets: never logged, never shown.

#include <string>

namespace zelvin::core {

// The administrator password of a drive, ARK or Palworld server whose configuration gives
// none: ZELVIN_DEFAULT_ADMIN_PASSWORD, or the default.
std::string default_admin_password();

// The RCON password of an ARK server whose configuration gives none:
// ZELVIN_DEFAULT_RCON_PASSWORD, or the default.
std::string default_rcon_password();

}  // namespace zelvin::core
