#pragma once
// Small file helpers for the tests and the stand-in program.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelvin::testkit {

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces (or, with std::ios::app, adds to) the file's bytes; its folder is made first.
inline void write_bytes(const std::filesystem::path& file, const std::string& bytes,
                        std::ios::openmode mode = std::ios::trunc) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | mode) << bytes;
}

// Every entry name of a folder, sorted; empty when there is no such folder.
inline std::string entries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

}  // namespace zelvin::testkit
