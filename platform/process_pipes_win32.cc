// The parent's ends of a child's pipes, and a run to completion that drains them all at once.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/child_state_win32.h"
#include "platform/process_backend.h"

namespace zelvin::platform {

using win32::UniqueHandle;

namespace backend {

std::optional<PipeWriter> take_input(Child::State& state) {
  std::lock_guard lock(state.mu);
  if (!state.in.valid()) return std::nullopt;
  return win32::make_pipe_writer(std::move(state.in));
}

std::optional<PipeReader> take_output(Child::State& state, bool error_stream) {
  std::lock_guard lock(state.mu);
  UniqueHandle& end = error_stream ? state.err : state.out;
  if (!end.valid()) return std::nullopt;
  return win32::make_pipe_reader(std::move(end));
}

}  // namespace backend

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` as a wait time-out; INFINITE without one.
DWORD wait_ms(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// The pipes of one run, each read or written by a thread of its own, so that none of the
// three waits for another.
class RunStreams {
 public:
  RunStreams(UniqueHandle in, UniqueHandle out, UniqueHandle err, const std::string& input,
             std::optional<Clock::time_point> deadline)
      : in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {
    if (in_.valid()) {
      ++running_;
      threads_.emplace_back([this, &input, deadline] {
        if (!input.empty()) {
          const auto until = deadline.value_or(Clock::time_point::max());
          // A child that closes its input early simply does not get the rest.
          (void)win32::write_overlapped(in_.get(), input, until, std::chrono::milliseconds(0));
        }
        {
          std::lock_guard lock(mu_);
          in_.reset();  // the child sees the end of its input
        }
        finished();
      });
    }
    for (auto [handle, into] : {std::pair{&out_, &stdout_text}, std::pair{&err_, &stderr_text}}) {
      if (!handle->valid()) continue;
      ++running_;
      threads_.emplace_back([this, handle, into] {
        std::string buf(64 * 1024, '\0');
        while (!stopping_) {
          auto got = win32::read_overlapped(handle->get(), buf.data(), static_cast<DWORD>(buf.size()));
          if (!got || *got == 0) break;
          std::lock_guard lock(mu_);
          into->append(buf.data(), *got);
        }
        finished();
      });
    }
  }
  ~RunStreams() { stop(); }
  RunStreams(const RunStreams&) = delete;
  RunStreams& operator=(const RunStreams&) = delete;

  // True when every stream is done before `deadline`.
  bool wait_until(const std::optional<Clock::time_point>& deadline) {
    std::unique_lock lock(mu_);
    if (!deadline) {
      done_.wait(lock, [&] { return running_ == 0; });
      return true;
    }
    return done_.wait_until(lock, *deadline, [&] { return running_ == 0; });
  }

  // Cancels what is still pending and waits for the threads.
  // (A read that starts just after a cancel is cancelled on the next round.)
  void stop() {
    stopping_ = true;
    do {
      std::lock_guard lock(mu_);
      for (UniqueHandle* h : {&in_, &out_, &err_}) {
        if (h->valid()) ::CancelIoEx(h->get(), nullptr);
      }
    } while (!wait_until(Clock::now() + std::chrono::milliseconds(50)));
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  std::string stdout_text, stderr_text;

 private:
  void finished() {
    std::lock_guard lock(mu_);
    --running_;
    done_.notify_all();
  }

  UniqueHandle in_, out_, err_;
  std::mutex mu_;
  std::condition_variable done_;
  int running_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

Result<RunOutput> run_to_completion(const ProcessRequest& request, const std::string& input) {
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;
  auto spawned = win32::spawn(request);
  if (!spawned) return fail(spawned.error());
  Child::State& s = **spawned;

  RunOutput result;
  {
    RunStreams streams(std::move(s.in), std::move(s.out), std::move(s.err), input, deadline);
    // The streams may close before the child ends, or the child may end while a process it
    // started keeps them open: the limit holds for both.
    if (!streams.wait_until(deadline) || !win32::wait_state(s, wait_ms(deadline))) result.timed_out = true;
    if (result.timed_out) {
      win32::end_tree_state(s);
      // Keep what the tree wrote before it was ended, but wait only briefly for the rest.
      streams.wait_until(Clock::now() + std::chrono::milliseconds(200));
    }
    streams.stop();
    result.stdout_text = std::move(streams.stdout_text);
    result.stderr_text = std::move(streams.stderr_text);
  }
  result.status = win32::wait_state(s, INFINITE).value_or(ExitStatus{});
  return result;
}

}  // namespace zelvin::platform
