#pragma once
// What the whole-file writer's tests share: the test file helpers, and recorders put in
// place of the system calls the writer makes to put a file in place.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/replace_file.h"
#include "tests/support/test_files.h"

namespace zelvin::core {

namespace fs = std::filesystem;
using testkit::entries;
using testkit::read_bytes;
using testkit::write_bytes;

// What the recorders saw, in order.
inline std::vector<std::string> calls_seen;
// The system's own calls, which the recorders pass each call on to.
inline platform::ReplaceCalls forward;

// Puts `recorders` in place of the writer's system calls for as long as it lives, with
// calls_seen emptied and `forward` holding the system's own calls.
class RecordedCalls {
 public:
  explicit RecordedCalls(const platform::ReplaceCalls& recorders) : real_(platform::replace_calls()) {
    forward = real_;
    calls_seen.clear();
    platform::replace_calls() = recorders;
  }
  ~RecordedCalls() { platform::replace_calls() = real_; }
  RecordedCalls(const RecordedCalls&) = delete;
  RecordedCalls& operator=(const RecordedCalls&) = delete;

 private:
  platform::ReplaceCalls real_;
};

}  // namespace zelvin::core
