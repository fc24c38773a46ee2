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
