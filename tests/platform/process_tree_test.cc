// Ending a child's tree reaches only the processes the scan found, while they are still
// the same processes: an id that now names another program is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_tree_posix.h"
#include "tests/platform/test_util.h"

namespace zelvin::platform {
namespace {

using posix::HeldTree;
using posix::ProcessEntry;

Child start(ProcessRequest request) {
  auto child = start_process(request);
  if (!child.ok()) throw std::runtime_error(child.error());
  return std::move(child.value());
}

pid_t read_pid(PipeReader& out) {
  std::string line;
  if (out.read_line(line) != PipeReader::ReadStatus::Data) return -1;
  return static_cast<pid_t>(std::stol(line));
}

TEST(ProcessTree, HoldsOnlyWhatIsStillTheProcessTheScanFound) {
  Child tree = start(test::sh("sleep 300 & echo $!; wait"));
  auto out = tree.take_stdout();
  const pid_t grandchild = read_pid(*out);
  ASSERT_GT(grandchild, 0);
  auto bystander_request = test::sh("exec sleep 300");
  bystander_request.stdout_mode = bystander_request.stderr_mode = Stream::Null;
  Child bystander = start(bystander_request);
  const pid_t root = static_cast<pid_t>(tree.pid());
  const pid_t other = static_cast<pid_t>(bystander.pid());

  const auto seen = posix::read_process_entry(grandchild);
  ASSERT_TRUE(test::eventually([&] {
    auto now = posix::read_process_entry(other);
    return now && now->parent == ::getpid();
  }));
  const auto other_now = posix::read_process_entry(other);
  ASSERT_TRUE(seen && other_now);
  ASSERT_EQ(seen->parent, root);

  ProcessEntry later = *seen;
  later.start_time += 1;
  ProcessEntry reused = *seen;  // the scan saw a process of the tree under the bystander's id
  reused.pid = other;
  reused.start_time = other_now->start_time - 1;
  ProcessEntry outsider = *other_now;  // the bystander as it is, claimed to be in the tree
  struct Case {
    const char* what;
    ProcessEntry entry;
    bool held;
  };
  const std::vector<Case> cases = {
      {"as the scan found it", *seen, true},
      {"the id now names a process started after the scan", later, false},
      {"the id of a process of the tree now names a bystander", reused, false},
      {"a bystander outside the tree's group and parents", outsider, false},
  };
  HeldTree none;
  for (const Case& c : cases) {
    EXPECT_EQ(posix::hold_if_still_in_tree(c.entry, root, none).has_value(), c.held) << c.what;
  }

  // A child of a held process is in the tree; the same child is not through a parent that
  // is not held.
  Child nested = start(test::sh("sh -c 'sleep 300 & echo $!; wait' & wait"));
  auto nested_out = nested.take_stdout();
  const pid_t deep = read_pid(*nested_out);
  ASSERT_GT(deep, 0);
  auto deep_seen = posix::read_process_entry(deep);
  ASSERT_TRUE(deep_seen);
  const pid_t nested_root = static_cast<pid_t>(nested.pid());
  ASSERT_NE(deep_seen->parent, nested_root);
  // The nested shell runs in the root's group, the sleep too: take the group away from
  // the check by naming another root, so only the parent's chain can admit it.
  auto middle = posix::read_process_entry(deep_seen->parent);
  ASSERT_TRUE(middle);
  HeldTree held;
  held.emplace(middle->pid, *posix::hold_if_still_in_tree(*middle, nested_root, none));
  ProcessEntry deep_other_group = *deep_seen;
  EXPECT_TRUE(posix::hold_if_still_in_tree(deep_other_group, other, held).has_value());
  EXPECT_FALSE(posix::hold_if_still_in_tree(deep_other_group, other, none).has_value());

  tree.end_tree();
  nested.end_tree();
  EXPECT_TRUE(test::eventually([&] { return test::process_dead(grandchild) && test::process_dead(deep); }));
  EXPECT_FALSE(test::process_dead(other)) << "the bystander lives on";
  bystander.end_tree();
}

TEST(ProcessTree, EndedRootStaysUnreapedWhileItsTreeIsEnded) {
  // The root ends at once and leaves a process in its group: until its handle goes, the
  // root is a zombie, so its id and its group's id can't be given to another program.
  pid_t root = 0, left_behind = 0;
  {
    Child child = start(test::sh("sleep 300 & echo $!"));
    auto out = child.take_stdout();
    left_behind = read_pid(*out);
    root = static_cast<pid_t>(child.pid());
    EXPECT_EQ(child.wait().code, 0);
    EXPECT_EQ(test::process_state(root), 'Z');
    child.end_tree();
    EXPECT_EQ(test::process_state(root), 'Z');
    EXPECT_TRUE(test::eventually([&] { return test::process_dead(left_behind); }));
  }
  EXPECT_TRUE(test::eventually([&] { return test::process_reaped(root); }));
}

}  // namespace
}  // namespace zelvin::platform
