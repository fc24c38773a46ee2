#pragma once
// Docker's command-line program.

#include <filesystem>
#include <optional>

namespace zelvin::drive {

// The path of docker.exe, or nothing. Candidates in order: Docker Desktop's own copy (the
// environment's path, when it has one), then each line that `where docker` prints; the
// first that exists and whose path ends with "docker.exe" (exact letter case) wins. Runs
// `where` on every call, within the query time limit; never fails.
std::optional<std::filesystem::path> find_docker_exe();

}  // namespace zelvin::drive
