#pragma once
// What the whole-file writer asks of the file it is about to replace: which file a path
// really names, whether that file may be written, and a new file made to take its place
// with what it keeps of the old one.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace zelvin::platform {

// The file `path` names once the symbolic links it ends in are followed: a link is left as
// it is and the file it points to is the one written. `path` itself when it is no link; a
// link to a file that isn't there gives that file's path. Links in the folders above the
// last part are kept as they are.
std::filesystem::path followed_links(const std::filesystem::path& path);

struct WriteAccess {
  // 0 when the existing file may be written; ENOENT when there is none; otherwise the errno
  // value that opening it for writing would give (EACCES for a read-only file, EISDIR for
  // a folder).
  int error = 0;
  // POSIX: the existing file's permission bits. Windows: none.
  std::optional<std::uint32_t> permissions;
};
// Looks, changing nothing: the file is neither created nor written.
WriteAccess write_access(const std::filesystem::path& path);

// A new file at `path` (which must not exist), open for writing in binary, given
// `permissions` when set (POSIX: exactly these bits, whatever the process's umask), else
// the ones a new file gets. Null with errno when it can't be made.
std::FILE* create_new_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions);

}  // namespace zelvin::platform
