#include "testhost/growing_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zelvin::testhost {

// Shared with every worker, so a worker that ends last never outlives what it touches.
struct GrowingPool::State {
  std::size_t kept = 0;
  std::size_t most = 0;
  std::chrono::milliseconds idle_limit{0};

  std::mutex mutex;
  std::condition_variable work_cv;
  std::condition_variable ended_cv;
  std::deque<std::function<void()>> jobs;
  std::size_t workers = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void work(const std::shared_ptr<GrowingPool::State>& state) {
  GrowingPool::State& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    ++s.idle;
    const bool woken = s.work_cv.wait_for(lock, s.idle_limit, [&] { return s.stopping || !s.jobs.empty(); });
    --s.idle;
    if (s.jobs.empty() && (s.stopping || (!woken && s.workers > s.kept))) break;
    if (s.jobs.empty()) continue;
    std::function<void()> job = std::move(s.jobs.front());
    s.jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --s.workers;
  s.ended_cv.notify_all();
}

}  // namespace

GrowingPool::GrowingPool(std::size_t kept, std::size_t most, std::chrono::milliseconds idle_limit)
    : state_(std::make_shared<State>()) {
  state_->kept = kept;
  state_->most = most;
  state_->idle_limit = idle_limit;
}

GrowingPool::~GrowingPool() { shutdown(); }

void GrowingPool::enqueue(std::function<void()> job) {
  std::lock_guard guard(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // Every job waiting needs a worker of its own: a job may hold it for a whole connection.
  if (state_->jobs.size() > state_->idle && state_->workers < state_->most) {
    try {
      std::thread([state = state_] { work(state); }).detach();
      ++state_->workers;
    } catch (const std::system_error&) {
      // No thread to be had: the job waits for a worker that is already there.
    }
  }
  state_->work_cv.notify_one();
}

void GrowingPool::shutdown() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->work_cv.notify_all();
  state_->ended_cv.wait(lock, [&] { return state_->workers == 0; });
}

}  // namespace zelvin::testhost
