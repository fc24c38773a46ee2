#include "tunnel/claim_channel.h"

namespace zelvin::tunnel {

void ClaimChannel::send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (!receiving_) return;
    texts_.push_back(std::move(text));
  }
  changed_.notify_all();
}

void ClaimChannel::close_sender() {
  {
    std::lock_guard lock(mutex_);
    if (open_senders_ > 0) --open_senders_;
  }
  changed_.notify_all();
}

std::optional<std::string> ClaimChannel::wait_first(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return !texts_.empty() || open_senders_ == 0; });
  receiving_ = false;
  if (texts_.empty()) return std::nullopt;
  std::string first = std::move(texts_.front());
  texts_.clear();
  return first;
}

}  // namespace zelvin::tunnel
