// The parent's ends of a child's pipes, and a run to completion that drains them all at once.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "platform/child_state_posix.h"
#include "platform/process_backend.h"

namespace zelvin::platform {

using posix::UniqueFd;

namespace backend {

std::optional<PipeWriter> take_input(Child::State& state) {
  std::lock_guard lock(state.mu);
  if (!state.in.valid()) return std::nullopt;
  return posix::make_pipe_writer(std::move(state.in));
}

std::optional<PipeReader> take_output(Child::State& state, bool error_stream) {
  std::lock_guard lock(state.mu);
  UniqueFd& end = error_stream ? state.err : state.out;
  if (!end.valid()) return std::nullopt;
  return posix::make_pipe_reader(std::move(end));
}

}  // namespace backend

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` as a poll() time-out; -1 (no end) without one.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for the child's end until `deadline`; true when it ended in time.
bool wait_until(Child::State& s, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (!posix::wait_state(s, false)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

Result<RunOutput> run_to_completion(const ProcessRequest& request, const std::string& input) {
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;
  auto spawned = posix::spawn(request);
  if (!spawned) return fail(spawned.error());
  Child::State& s = **spawned;

  // All three pipes in one poll loop: the child may fill stdout or stderr before it has
  // read all of its input, and none of the three may wait for another.
  UniqueFd in = std::move(s.in), out = std::move(s.out), err = std::move(s.err);
  if (in.valid()) {
    if (input.empty()) {
      in.reset();
    } else {
      ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
    }
  }
  RunOutput result;
  std::size_t written = 0;
  std::vector<char> buf(64 * 1024);
  // One read. False when nothing more can be read now: the stream ended or failed (its end
  // is then closed), or a non-blocking end has nothing waiting.
  auto drain = [&](UniqueFd& fd, std::string& into) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n > 0) {
      into.append(buf.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      fd.reset();
      return false;
    }
    return errno == EINTR;
  };
  while (in.valid() || out.valid() || err.valid()) {
    if (deadline && Clock::now() >= *deadline) {
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    int in_slot = -1, out_slot = -1, err_slot = -1;
    if (in.valid()) in_slot = static_cast<int>(count), fds[count++] = {in.get(), POLLOUT, 0};
    if (out.valid()) out_slot = static_cast<int>(count), fds[count++] = {out.get(), POLLIN, 0};
    if (err.valid()) err_slot = static_cast<int>(count), fds[count++] = {err.get(), POLLIN, 0};
    const int ready = ::poll(fds, count, poll_timeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (in_slot >= 0 && fds[in_slot].revents) {
      ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that closes its input early (EPIPE) simply does not get the rest.
      if (written == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) in.reset();
    }
    if (out_slot >= 0 && fds[out_slot].revents) drain(out, result.stdout_text);
    if (err_slot >= 0 && fds[err_slot].revents) drain(err, result.stderr_text);
  }
  // The streams may have closed while the child still runs: the limit holds for its end too.
  if (deadline && !result.timed_out && !wait_until(s, *deadline)) result.timed_out = true;
  if (result.timed_out) {
    posix::end_tree_state(s);
    // Keep what the tree wrote before it was ended, without waiting for more: a process
    // that escaped the group may still hold the pipes open.
    for (UniqueFd* fd : {&out, &err}) {
      if (!fd->valid()) continue;
      ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
      std::string& into = fd == &out ? result.stdout_text : result.stderr_text;
      for (int reads = 0; reads < 64 && drain(*fd, into); ++reads) {
      }
      fd->reset();
    }
  }
  result.status = posix::wait_state(s, true).value_or(ExitStatus{});
  return result;
}

}  // namespace zelvin::platform
