#include "platform/path_case.h"

namespace zelvin::platform {

// POSIX file systems tell names apart by their bytes.
std::filesystem::path case_folded(const std::filesystem::path& path) { return path; }

}  // namespace zelvin::platform
