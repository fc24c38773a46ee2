#pragma once
// The process-wide registry of running game servers and the page's console positions.
// Both are created once per process, by start-up or by their first user.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvin::process {

// The names held right now (a copy taken under the registry's lock).
std::vector<std::string> running_server_names();
bool is_running(const std::string& name);

// Creates both registries if they don't exist yet.
void init_registries();

}  // namespace zelvin::process
