#pragma once
// Children ended together on demand, whoever is waiting for them. A request that names a
// group (ProcessRequest::group) makes its child a member for as long as the child's handle,
// or its run to completion, lasts. end_all() ends every member's tree and closes the group:
// a start that names it from then on fails, and nothing of it runs on.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zelvin::platform {

class ChildGroup {
 public:
  ChildGroup() = default;
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  void end_all();
  bool ended();

  // The backends' side. A member is known by what ends its tree; leaving waits for an
  // end_all() that is using it, so the member can be let go right after.
  class Membership {
   public:
    Membership(ChildGroup& group, std::uint64_t id) : group_(&group), id_(id) {}
    Membership(Membership&& other) noexcept : group_(std::exchange(other.group_, nullptr)), id_(other.id_) {}
    Membership& operator=(Membership&& other) noexcept {
      if (this != &other) {
        if (group_) group_->leave(id_);
        group_ = std::exchange(other.group_, nullptr);
        id_ = other.id_;
      }
      return *this;
    }
    ~Membership() {
      if (group_) group_->leave(id_);
    }

   private:
    ChildGroup* group_;
    std::uint64_t id_;
  };
  // Nothing when the group was ended.
  std::optional<Membership> join(std::function<void()> end_tree);

 private:
  void leave(std::uint64_t id);

  std::mutex mutex_;
  bool ended_ = false;
  std::uint64_t next_id_ = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> members_;
};

// The text of a start refused because its group was ended.
inline constexpr const char* GROUP_ENDED_TEXT = "arrêt de Zelvin en cours";

// For the backends: a child joins `group` (none: nothing to join) into `slot` before it
// can run, so that no end_all() passes it by. False when the group was ended.
inline bool join_group(ChildGroup* group, std::optional<ChildGroup::Membership>& slot, std::function<void()> end_tree) {
  if (group == nullptr) return true;
  slot = group->join(std::move(end_tree));
  return slot.has_value();
}

}  // namespace zelvin::platform
