#include "platform/child_group.h"

#include <algorithm>

namespace zelvin::platform {

void ChildGroup::end_all() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  for (auto& member : members_) member.second();
}

bool ChildGroup::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::optional<ChildGroup::Membership> ChildGroup::join(std::function<void()> end_tree) {
  std::lock_guard lock(mutex_);
  if (ended_) return std::nullopt;
  const std::uint64_t id = next_id_++;
  members_.emplace_back(id, std::move(end_tree));
  return Membership(*this, id);
}

void ChildGroup::leave(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(members_, [&](const auto& member) { return member.first == id; });
}

}  // namespace zelvin::platform
