#pragma once
// Values written into a PowerShell command line.

#include <filesystem>
#include <string>

namespace zelvin::core {

// The path as a single-quoted PowerShell string: taken literally, a quote inside doubled.
std::string powershell_quoted(const std::filesystem::path& path);

}  // namespace zelvin::core
