#pragma once
// What the whole-file writer asks of the file it is about to replace: which file a path
// really names, whether that file may be written, a new file made to take its place with
// what it keeps of the old one, and the old file itself opened to be written over.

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

// A new file at `path` (which must not exist), open for writing in binary, with the access
// bits (0777) of `permissions` when set, as far as the process's umask lets, else the ones a
// new file gets. Null with errno when it can't be made. give_permissions gives it the rest
// once it is written.
std::FILE* create_new_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions);

// Gives the file exactly `permissions` (POSIX; nothing to do when unset, nor on Windows).
// Called once its text is written: writing clears the set-user-ID and set-group-ID bits.
// False with errno when it fails.
bool give_permissions(std::FILE* file, std::optional<std::uint32_t> permissions);

// The existing file `path`, open for writing in binary from its start, with room on the disk
// taken for `size` bytes before anything of it changes, so that writing them can't find the
// disk full. Null with errno when it can't be opened or the room can't be had (ENOSPC when
// the disk is full): the file is then as it was.
std::FILE* open_to_rewrite(const std::filesystem::path& path, std::uint64_t size);

// Ends the file where what has been written ends: the rest of a longer old content goes.
// False with errno when it fails.
bool end_file_here(std::FILE* file);

// The system calls open_to_rewrite takes the room with, which a test may swap for its own.
// Changed only while no file is being written.
struct RewriteCalls {
#ifdef _WIN32
  // SetFileInformationByHandle with FileAllocationInfo (room on the disk, the end of the file
  // left where it is) and with FileEndOfFileInfo: nonzero when done, else 0 with the error
  // for GetLastError.
  int (*set_allocation)(void* handle, long long size);
  int (*set_end_of_file)(void* handle, long long size);
#else
  // Room from offset 0, the length kept where the file system allows (fallocate with
  // FALLOC_FL_KEEP_SIZE), else posix_fallocate's: 0 or the errno value.
  int (*reserve)(int fd, long long size);
#endif
};
RewriteCalls& rewrite_calls();

}  // namespace zelvin::platform
