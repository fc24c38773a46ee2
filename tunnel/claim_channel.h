#pragma once
// The claim channel: the agent-output readers send the claim link they catch, the set-up
// waits for the first one. Shared by owners on several threads; the readers may outlive
// the wait.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zelvin::tunnel {

class ClaimChannel {
 public:
  // `senders`: how many readers will send (each calls close_sender() once when it ends).
  explicit ClaimChannel(int senders) : open_senders_(senders) {}

  // Ignored once the wait is over.
  void send(std::string text);
  void close_sender();

  // The first text sent within `limit`; nothing at the time-out or as soon as every
  // sender has closed without sending. Ends the channel: later sends are dropped.
  std::optional<std::string> wait_first(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> texts_;
  int open_senders_;
  bool receiving_ = true;
};

}  // namespace zelvin::tunnel
