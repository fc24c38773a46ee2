#pragma once
// The bridge's workers. The HTTP server holds one worker for as long as a connection
// lasts, idle keep-alive connections included, so a fixed pool can be used up by clients
// that send nothing. This pool starts another worker whenever every worker is busy, up
// to a ceiling, and lets the extra ones go after they have been idle a while.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace zelvin::testhost {

class GrowingPool : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t kept, std::size_t most, std::chrono::milliseconds idle_limit);
  ~GrowingPool() override;

  void enqueue(std::function<void()> job) override;
  // Lets the workers finish their jobs, then waits for all of them to end.
  void shutdown() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zelvin::testhost
