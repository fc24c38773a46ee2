#include <unistd.h>

#include "tests/support/stand_in/stand_in_os.h"

namespace zelvin::standin {

std::filesystem::path own_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::vector<std::string> own_args(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

void binary_streams() {}

std::string path_utf8(const std::filesystem::path& path) { return path.string(); }

}  // namespace zelvin::standin
