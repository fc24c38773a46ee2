#pragma once
// Internal to the POSIX backend: file descriptors and the glue between them and the
// pipe classes. Not part of the platform interface.

#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/pipe.h"

struct stat;

namespace zelvin::platform::posix {

// Owns one file descriptor and closes it when released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Which file a stat answer is about.
FileIdentity stat_identity(const struct stat& info);

// The system's description of an errno value (thread-safe, unlike strerror).
std::string error_text(int err);

// A pipe whose two ends are close-on-exec and numbered above 2, so that placing an end
// on a child's standard stream always clears close-on-exec for that stream only.
struct PipeFds {
  UniqueFd read;
  UniqueFd write;
};
bool make_pipe(PipeFds& out, int& err);

// Makes this process ignore SIGPIPE, once: a write into a pipe whose reader is gone must
// fail with EPIPE, not end the program. Called before any child starts and before any
// pipe end for writing is handed out; children get the default back when they start.
void ignore_broken_pipes_once();

PipeReader make_pipe_reader(UniqueFd fd);
PipeWriter make_pipe_writer(UniqueFd fd);

}  // namespace zelvin::platform::posix
