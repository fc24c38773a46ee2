#include "core/install_children.h"

#include <mutex>
#include <shared_mutex>

#include "platform/child_group.h"

namespace zelvin::core {
namespace {

// Never destroyed: install threads may still use them while the program ends.
platform::ChildGroup& install_group() {
  static auto* group = new platform::ChildGroup();
  return *group;
}

struct Outcomes {
  std::shared_mutex mutex;
  bool ended = false;
};

Outcomes& outcomes() {
  static auto* state = new Outcomes();
  return *state;
}

}  // namespace

void for_install(platform::ProcessRequest& request) {
  request.ends_with_this_process = true;
  request.group = &install_group();
}

void end_installs() {
  {
    std::unique_lock lock(outcomes().mutex);
    outcomes().ended = true;
  }
  install_group().end_all();
}

bool record_install_outcome(const std::function<void()>& record) {
  std::shared_lock lock(outcomes().mutex);
  if (outcomes().ended) return false;
  record();
  return true;
}

}  // namespace zelvin::core
