#include "drive/delivered_log.h"

#include <algorithm>

namespace zelvin::drive {
namespace {

// The longest run of lines that ends `before` and starts `window`.
std::size_t overlap(const std::vector<std::string>& before, const std::vector<AppLogLine>& window) {
  for (std::size_t length = std::min(before.size(), window.size()); length > 0; --length) {
    const std::size_t from = before.size() - length;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = before[from + i] == window[i].stamped;
    if (same) return length;
  }
  return 0;
}

}  // namespace

std::vector<std::string> DeliveredLog::take_new(const std::string& name, std::vector<AppLogLine> window) {
  if (window.empty()) return {};
  std::vector<std::string> stamped;
  stamped.reserve(window.size());
  for (const AppLogLine& line : window) stamped.push_back(line.stamped);

  std::lock_guard lock(mutex_);
  std::vector<std::string>& before = last_window_[name];
  const std::size_t seen = overlap(before, window);
  std::vector<std::string> fresh;
  for (std::size_t i = seen; i < window.size(); ++i) fresh.push_back(std::move(window[i].shown));
  before = std::move(stamped);
  return fresh;
}

}  // namespace zelvin::drive
