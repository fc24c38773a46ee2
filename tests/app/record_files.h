/*
 * Tests use these helpers to plant and inspect files without the program's own code; the record
 * helpers go through the text ones.
 */
#pragma once
// Reading and writing the test's server folders directly.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json_text.h"

namespace zelvin::testkit {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps line ends and invalid UTF-8 exactly as given.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing file reads as empty text, which json::parse rejects by throwing.
inline json read_record(const std::filesystem::path& folder) { return json::parse(read_text(folder / "zelvin.json")); }

inline void write_record(const std::filesystem::path& folder, const json& record) {
  write_text(folder / "zelvin.json", record.dump(2));
}

}  // namespace zelvin::testkit
