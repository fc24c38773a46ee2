#pragma once
// What the whole-file writer's tests share: the test file helpers, and recorders put in
// place of the system calls the writer makes to put a file in place or to write it over.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_access.h"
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

// Puts `stand_ins` in place of the calls of `seam` for as long as it lives.
template <typename Calls>
class SwappedCalls {
 public:
  SwappedCalls(Calls& seam, const Calls& stand_ins) : seam_(seam), real_(seam) { seam_ = stand_ins; }
  ~SwappedCalls() { seam_ = real_; }
  SwappedCalls(const SwappedCalls&) = delete;
  SwappedCalls& operator=(const SwappedCalls&) = delete;
  const Calls& real() const { return real_; }

 private:
  Calls& seam_;
  Calls real_;
};

// Puts `recorders` in place of the writer's system calls for as long as it lives, with
// calls_seen emptied and `forward` holding the system's own calls.
class RecordedCalls : SwappedCalls<platform::ReplaceCalls> {
 public:
  explicit RecordedCalls(const platform::ReplaceCalls& recorders) : SwappedCalls(platform::replace_calls(), recorders) {
    forward = real();
    calls_seen.clear();
  }
};

}  // namespace zelvin::core
