#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "process/console_threads.h"
#include "tests/process/process_fixture.h"

namespace zelvin::testkit {
namespace {

class LogFileTail : public ProcessTest {
 protected:
  void write(const std::string& text, std::ios::openmode mode = std::ios::app) {
    std::ofstream(log_, std::ios::binary | mode) << text;
  }
  std::vector<std::string> lines() { return buffer_->lock().lines_from(0); }
  bool has(std::size_t count) {
    return eventually([&] { return buffer_->lock().end() >= count; });
  }

  std::filesystem::path log_ = root_.outside() / "Logs" / "ShooterGame.log";
  std::shared_ptr<process::ConsoleBuffer> buffer_ = std::make_shared<process::ConsoleBuffer>();
  process::TailStopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(LogFileTail, FollowsAGrowingShrinkingAndReplacedFile) {
  std::thread tail(&process::log_file_tail_thread, log_, process::LogFilePosition{}, stop_, buffer_);
  // The file comes only after the thread has given up waiting for it.
  std::this_thread::sleep_for(50ms);
  std::filesystem::create_directories(log_.parent_path());
  write("first  \r\n   \n\nbad\xFF" "byte\t\n");
  ASSERT_TRUE(has(2));
  write("grown\nno end yet");
  ASSERT_TRUE(has(4));
  write("short\n", std::ios::trunc);
  ASSERT_TRUE(has(5));
  {
    const std::filesystem::path fresh = log_.parent_path() / "new.log";
    std::ofstream(fresh, std::ios::binary) << "new\n";
    // Moved aside, then the new one moved in: Windows doesn't let a file that is open be
    // replaced by a rename.
    std::filesystem::rename(log_, log_.parent_path() / "previous.log");
    std::filesystem::rename(fresh, log_);
  }
  ASSERT_TRUE(has(6));
  stop_->store(true);
  tail.join();
  EXPECT_EQ(lines(), (std::vector<std::string>{"first", "bad\xEF\xBF\xBD" "byte", "grown", "no end yet", "short",
                                               "new"}));
}

TEST_F(LogFileTail, EndsOnItsFlagWhetherOrNotTheFileCame) {
  std::thread tail(&process::log_file_tail_thread, log_, process::LogFilePosition{}, stop_, buffer_);
  std::this_thread::sleep_for(30ms);
  stop_->store(true);
  tail.join();
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace zelvin::testkit
