#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/fd_posix.h"
#include "platform/pipe.h"
#include "platform/read_buffer.h"

namespace zelvin::platform {

namespace posix {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);  // close() is never retried on EINTR on Linux: the fd is gone
  fd_ = fd;
}

namespace {
// glibc offers the GNU strerror_r (returns the text) or the POSIX one (fills the buffer),
// depending on feature macros; both shapes are handled.
[[maybe_unused]] const char* pick(int rc, const char* buf) { return rc == 0 ? buf : "erreur inconnue"; }
[[maybe_unused]] const char* pick(const char* text, const char*) { return text; }
}  // namespace

std::string error_text(int err) {
  char buf[256] = {};
  return pick(strerror_r(err, buf, sizeof buf), buf);
}

namespace {
// Moves a close-on-exec descriptor above the standard streams: if the caller has closed
// 0, 1 or 2, a new pipe may land there, and a child would then inherit it by accident.
bool lift(UniqueFd& fd, int& err) {
  if (fd.get() > 2) return true;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) {
    err = errno;
    return false;
  }
  fd.reset(moved);
  return true;
}
}  // namespace

void ignore_broken_pipes_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

bool make_pipe(PipeFds& out, int& err) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }
  out.read.reset(fds[0]);
  out.write.reset(fds[1]);
  return lift(out.read, err) && lift(out.write, err);
}

}  // namespace posix

namespace {
// read() that retries interruptions.
std::optional<std::size_t> read_retry(int fd, char* dst, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, dst, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}
}  // namespace

struct PipeReader::State {
  posix::UniqueFd fd;
  ReadBuffer buffer;
};

struct PipeWriter::State {
  posix::UniqueFd fd;
};

PipeReader posix::make_pipe_reader(UniqueFd fd) {
  auto state = std::make_unique<PipeReader::State>();
  state->fd = std::move(fd);
  return PipeReader(std::move(state));
}

PipeWriter posix::make_pipe_writer(UniqueFd fd) {
  ignore_broken_pipes_once();
  // Non-blocking so that write_all can keep its time limit. The flag belongs to this end's
  // open file description only; the child's end stays blocking.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  auto state = std::make_unique<PipeWriter::State>();
  state->fd = std::move(fd);
  return PipeWriter(std::move(state));
}

PipeReader::PipeReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

void PipeReader::close() {
  if (state_) state_->fd.reset();
}

PipeReader::ReadStatus PipeReader::read_line(std::string& line, std::size_t max_line) {
  line.clear();
  if (!state_ || !state_->fd.valid()) return ReadStatus::Failed;
  const int fd = state_->fd.get();
  return state_->buffer.read_line(line, max_line, [fd](char* dst, std::size_t n) { return read_retry(fd, dst, n); });
}

PipeReader::ReadStatus PipeReader::read_some(std::string& chunk, std::size_t max) {
  chunk.clear();
  if (!state_ || !state_->fd.valid()) return ReadStatus::Failed;
  const int fd = state_->fd.get();
  return state_->buffer.read_some(chunk, max, [fd](char* dst, std::size_t n) { return read_retry(fd, dst, n); });
}

PipeWriter::PipeWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeWriter::PipeWriter(PipeWriter&&) noexcept = default;
PipeWriter& PipeWriter::operator=(PipeWriter&&) noexcept = default;
PipeWriter::~PipeWriter() = default;

void PipeWriter::close() {
  if (state_) state_->fd.reset();
}

namespace {
// How often a write waiting for room looks at its cancel flag.
constexpr int CANCEL_CHECK_MS = 10;
}  // namespace

Result<void> PipeWriter::write_all(const std::string& data, std::chrono::milliseconds limit,
                                   const std::atomic<bool>* cancel, std::size_t* written) {
  std::size_t unused = 0;
  std::size_t& done = written ? *written : unused;
  done = 0;
  if (!state_ || !state_->fd.valid()) return fail("le tube d'entrée est fermé");
  const int fd = state_->fd.get();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(posix::error_text(errno));
    // The pipe is full: wait for the reader to make room, but not beyond the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return fail("délai de " + std::to_string(limit.count()) +
                  " ms dépassé : le programme ne lit pas son entrée");
    }
    if (cancel && cancel->load()) return fail("écriture interrompue");
    pollfd p{fd, POLLOUT, 0};
    int timeout = static_cast<int>(std::min<long long>(left.count(), cancel ? CANCEL_CHECK_MS : INT_MAX));
    if (::poll(&p, 1, timeout) < 0 && errno != EINTR) return fail(posix::error_text(errno));
    // POLLERR (reader gone) makes the next write fail with EPIPE, reported above.
  }
  return {};
}

}  // namespace zelvin::platform
