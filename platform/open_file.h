#pragma once
// fopen with a path that may hold any character, on every system. "x" in the mode fails
// when the file exists. On Windows a file opened only for reading is shared every way, so
// that a writer can still rename a new version over it, and so that it can be opened while
// a writer that has just renamed it into place still holds it.

#include <cstdio>
#include <filesystem>

namespace zelvin::platform {

// Null when the file can't be opened, with errno saying why.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Hands the stream's buffer to the system and waits until the file's content is on the disk,
// so that a power cut after it can't leave the file short. False with errno when it fails.
bool flush_to_disk(std::FILE* file);

}  // namespace zelvin::platform
