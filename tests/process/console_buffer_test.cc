#include "process/console_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelvin::process {
namespace {

TEST(ConsoleBuffer, KeepsTheLastLinesWithTheirNumbers) {
  ConsoleBuffer buffer;
  for (int i = 0; i < 5000; ++i) buffer.push("line " + std::to_string(i));
  EXPECT_EQ(buffer.lock().dropped_lines(), 0u);

  buffer.push("line 5000");
  ConsoleBuffer::Locked held = buffer.lock();
  EXPECT_EQ(held.dropped_lines(), 1u);
  EXPECT_EQ(held.end(), 5001u);
  const std::vector<std::string> all = held.lines_from(0);
  ASSERT_EQ(all.size(), MAX_CONSOLE_LINES);
  EXPECT_EQ(all.front(), "line 1");
  EXPECT_EQ(all.back(), "line 5000");
  EXPECT_EQ(held.lines_from(4999), (std::vector<std::string>{"line 4999", "line 5000"}));
  EXPECT_TRUE(held.lines_from(5001).empty());
}

// Long lines are bounded by bytes: the oldest go first and count as dropped, so line
// numbers and cursors stay right; short lines after them refill up to the line cap.
TEST(ConsoleBuffer, BoundsTheBytesHeld) {
  ConsoleBuffer buffer;
  const std::size_t per_line = MAX_CONSOLE_BYTES / 64;
  for (int i = 0; i < 200; ++i) buffer.push(std::to_string(i) + std::string(per_line - 4, 'x'));
  {
    ConsoleBuffer::Locked held = buffer.lock();
    EXPECT_LE(held.held_bytes(), MAX_CONSOLE_BYTES);
    EXPECT_EQ(held.end(), 200u);
    EXPECT_EQ(held.dropped_lines(), 200u - 64u);
    const std::vector<std::string> lines = held.lines_from(150);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_TRUE(lines.front().starts_with("150x"));
    EXPECT_TRUE(held.lines_from(0).front().starts_with("136x")) << "a stale cursor gets the oldest held line";
  }
  for (int i = 0; i < 6000; ++i) buffer.push("short " + std::to_string(i));
  ConsoleBuffer::Locked held = buffer.lock();
  EXPECT_EQ(held.end(), 6200u);
  EXPECT_EQ(held.dropped_lines(), 1200u);
  const std::vector<std::string> lines = held.lines_from(0);
  ASSERT_EQ(lines.size(), MAX_CONSOLE_LINES);
  EXPECT_EQ(lines.front(), "short 1000");
  EXPECT_EQ(lines.back(), "short 5999");
}

TEST(ConsoleBuffer, PushAllKeepsItsLinesTogether) {
  ConsoleBuffer buffer;
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) buffer.push("other");
  });
  for (int i = 0; i < 200; ++i) buffer.push_all({"first", "second"});
  other.join();
  const std::vector<std::string> lines = buffer.lock().lines_from(0);
  ASSERT_EQ(lines.size(), 2400u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "first") {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], "second") << "at " << i;
    }
  }
}

}  // namespace
}  // namespace zelvin::process
