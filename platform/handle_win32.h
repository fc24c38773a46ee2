#pragma once
// Internal to the Windows backend: handles, UTF-8/UTF-16 conversion, the system's error
// texts, and the glue between pipe handles and the pipe classes. Not part of the platform
// interface.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_identity.h"
#include "platform/pipe.h"

namespace zelvin::platform::win32 {

// Owns one handle and closes it when released.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr; }
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset(HANDLE h = nullptr) {
    if (h_) ::CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_ = nullptr;
};

// UTF-8 <-> UTF-16. Invalid UTF-8 becomes U+FFFD, except the three bytes with which
// path_utf8 writes a lone surrogate, which give it back; narrow writes a lone surrogate as
// U+FFFD (its texts are shown, not used as paths).
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of an error code, as UTF-8 without the trailing line break.
std::string error_text(DWORD err);

// The errno value that the C runtime gives for a file operation's error code.
int errno_of(DWORD error);

// A pipe whose parent end is overlapped (so that reads can be cancelled and writes can keep
// a time limit) and not inheritable, and whose child end is an ordinary inheritable handle.
struct PipeHandles {
  UniqueHandle parent;
  UniqueHandle child;
};
// `parent_reads`: data flows from the child to the parent (the child's stdout or stderr).
bool make_pipe(bool parent_reads, PipeHandles& out, DWORD& err);

// One read from an overlapped handle, blocking until it completes. Returns the number of
// bytes (0 at the end of the stream), or nothing on failure (also when cancelled).
std::optional<DWORD> read_overlapped(HANDLE h, char* dst, DWORD size);

// Writes all of `data` to an overlapped handle before `deadline`. The error text is the
// system's, or says that the time ran out after `limit`. With `cancel`, a write waiting
// for room also gives up soon after the flag is set. `written`, when given, receives the
// number of bytes written, also on a failure.
struct WriteFailure {
  std::string text;
};
std::optional<WriteFailure> write_overlapped(HANDLE h, std::string_view data,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::chrono::milliseconds limit,
                                             const std::atomic<bool>* cancel = nullptr,
                                             std::size_t* written = nullptr);

PipeReader make_pipe_reader(UniqueHandle h);
PipeWriter make_pipe_writer(UniqueHandle h);

// Which file an open handle is. Only its file index: wine now and then answers 0 for the
// volume's serial number of a file another program is writing, and a log's path doesn't
// move to another volume while it is followed.
std::optional<FileIdentity> handle_identity(HANDLE file);

}  // namespace zelvin::platform::win32
