#pragma once
// docker.exe as the drive runs it (`info` and the compose commands), with its state in a
// folder of its own: what tests/support/docker_stand_in.h sets and reads.

#include <filesystem>
#include <string>
#include <vector>

namespace zelvin::standin {

int run_docker(const std::vector<std::string>& args, const std::filesystem::path& state);

}  // namespace zelvin::standin
