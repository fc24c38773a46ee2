#pragma once
// How the file system tells names apart. Windows ignores letter case in file names:
// "Alpha" and "alpha" are one folder there, "Élan" and "élan" too.

#include <filesystem>

namespace zelvin::platform {

// The path under which every spelling of one file on this system meets: on Windows its
// letters in upper case, as the file system compares them; elsewhere the path as it is.
std::filesystem::path case_folded(const std::filesystem::path& path);

}  // namespace zelvin::platform
