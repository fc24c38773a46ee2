#pragma once
// Whole-file reads and writes with the system's description of a failure, for core's own
// records and downloads.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::core {

struct FileText {
  enum class Outcome { Read, Missing, Failed };
  Outcome outcome = Outcome::Failed;
  std::string text;   // Read: the whole content
  std::string error;  // Missing/Failed: the system's description
};
FileText read_file_text(const std::filesystem::path& path);

// Creates or truncates the file and writes all of `text`.
Result<void> write_file_text(const std::filesystem::path& path, const std::string& text);

// write_file_text for a .bat file: `text` (UTF-8) written as cmd reads it (Windows: in the
// console's OEM code page). Fails, writing nothing, when a character of it has no place there.
Result<void> write_batch_file(const std::filesystem::path& path, const std::string& text);

// Writes `text` to a new temporary file beside `path` and renames it over `path`, so a
// reader sees either the old content or the new, never a part. The folder is not created.
Result<void> replace_file_text(const std::filesystem::path& path, const std::string& text);

// A file name beside `path` that no other writer uses: ".<name>.<random>.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// Removes the files beside `path` named as temporary_sibling names them: what a writer
// ended mid-write left behind. Failures are ignored.
void remove_temporary_siblings(const std::filesystem::path& path);

// The system's description of an errno value.
std::string errno_text(int error);

}  // namespace zelvin::core
