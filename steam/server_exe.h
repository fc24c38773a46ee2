#pragma once
// Finding a dedicated server's program among the places its installs put it.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zelvin::steam {

// The first of `candidates` that exists, or nothing.
std::optional<std::filesystem::path> existing_exe(std::span<const std::filesystem::path> candidates);

// The first of `candidates` that exists, else the first one, as text; `bare_name` when that
// path isn't valid UTF-8 text.
std::string first_existing_exe(std::span<const std::filesystem::path> candidates, const char* bare_name);

}  // namespace zelvin::steam
