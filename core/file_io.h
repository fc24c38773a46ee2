#pragma once
// Whole-file reads and writes with the system's description of a failure, for every file
// Zelvin reads or writes whole.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zelvin::core {

struct FileText {
  enum class Outcome { Read, Missing, Failed };
  Outcome outcome = Outcome::Failed;
  std::string text;   // Read: the whole content
  std::string error;  // Missing/Failed: the system's description
};
FileText read_file_text(const std::filesystem::path& path);

// Puts `text` in place of the file's whole content: written to a new temporary file beside
// it, with the old file's permission bits, put on the disk, then renamed over it in one
// step and the folder flushed, so that after a kill or a power cut the file holds either its
// old content or the new one, never a part. The new file is what the old one was: a link
// is followed (the file it points to is replaced beside itself; the link stays), and a file
// that can't be written (read-only) isn't replaced, the answer being the error that writing
// it gives. In a folder where no new file can be made, a file that can be written is
// written in place, once the disk has given the room for the new text: a full disk leaves
// it as it was. The folder is not created. Every file Zelvin writes for a user or a
// game goes through here.
Result<void> write_file_text(const std::filesystem::path& path, const std::string& text);

// write_file_text for a .bat file: `text` (UTF-8) written as cmd reads it (Windows: in the
// console's OEM code page). Fails, writing nothing, when a character of it has no place there.
Result<void> write_batch_file(const std::filesystem::path& path, const std::string& text);

// 16 lower-case hexadecimal digits, random: a part of a name that no other writer uses.
std::string random_name_part();

// A file name beside `path` that no other writer uses: ".<name>.<random>.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// Removes the files beside `path` named as temporary_sibling names them: what a writer
// ended mid-write left behind. Failures are ignored.
void remove_temporary_siblings(const std::filesystem::path& path);

// Which files a sweep removes the temporaries of: a test of a file's name.
using FileNames = std::function<bool(std::string_view name)>;

// The FileNames that names exactly these.
FileNames any_of_names(std::vector<std::string> names);

// Removes the files in `folder` named as temporary_sibling names them for a file that `of`
// names, save those that a download of this process holds: what the whole-file writer and
// downloads ended mid-way left. Any other file stays, whatever its name looks like. Only for
// when no writer of this process can be under way there (at start-up). Failures are ignored.
void remove_temporary_files(const std::filesystem::path& folder, const FileNames& of);

// The system's description of an errno value.
std::string errno_text(int error);

}  // namespace zelvin::core
