#pragma once
// The versions a new server can be created with, one list per source, each at most
// VERSION_LIST_LIMIT texts, newest first. Every call reads its service afresh.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "platform/result.h"

namespace zelvin::minecraft {

inline constexpr std::size_t VERSION_LIST_LIMIT = 30;
// A version text is the service's id: one that is empty, holds a control character or is
// longer than this is left out of every list.
inline constexpr std::size_t MAX_VERSION_CHARS = 100;

// The commands. A reply that isn't JSON, or whose shape isn't the service's (another kind
// of value at the top, or the list member of another kind), fails with the service's
// parsing text.
Result<std::vector<std::string>> get_minecraft_versions();
Result<std::vector<std::string>> get_paper_versions();
Result<std::vector<std::string>> get_fabric_versions();
Result<std::vector<std::string>> get_forge_versions();

// What each command keeps of its service's reply.
std::vector<std::string> release_versions(const json& manifest);          // type "release", manifest order
std::vector<std::string> paper_versions(const nlohmann::ordered_json& project);  // groups and versions in reply order
std::vector<std::string> fabric_stable_versions(const json& game_versions);      // stable true, service order
std::vector<std::string> forge_versions(const json& promotions);           // promos key prefixes, newest first

// The readable numbers of a version text split at '.': 1.20.1 gives 1, 20, 1; 1.21-pre1 gives 1.
std::vector<std::uint32_t> parse_version_numbers(const std::string& version);
// The sort order newest first: the greater number list first, a longer list before its prefix.
bool version_newer_first(const std::string& a, const std::string& b);

}  // namespace zelvin::minecraft
