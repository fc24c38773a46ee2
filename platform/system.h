#pragma once
// Small facts and actions of the operating system that are not processes.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace zelvin::platform {

// The user's home folder (Windows: %USERPROFILE%).
std::filesystem::path home_dir();

// An environment variable's value, nothing when it is not set.
std::optional<std::string> env_var(const std::string& name);

// Hands an address or a local path to the system's default handler (Windows: the shell's
// open action; elsewhere xdg-open). Does not wait for the handler to finish.
Result<void> open_with_default_handler(const std::string& target);

}  // namespace zelvin::platform
