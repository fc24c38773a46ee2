#pragma once
// Which lines of the drive's sliding log window the page has not received yet.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "drive/app_log.h"

namespace zelvin::drive {

// Per drive, the last window read. A new window overlaps the end of the one before it as
// long as the log has not moved on by more than a window between two reads: the lines past
// the longest such overlap are new. A window that overlaps nothing (the log moved on too
// far, or started again with new containers) is new as a whole. An empty window (docker
// failing, or no log yet) has nothing new and leaves the last one in place, so that the
// next read doesn't hand over again what the page already has.
class DeliveredLog {
 public:
  // The shown texts of `window`'s new lines, oldest first; `window` becomes the last one.
  std::vector<std::string> take_new(const std::string& name, std::vector<AppLogLine> window);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> last_window_;  // stamped lines
};

}  // namespace zelvin::drive
