#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <limits>
#include <thread>

#include "core/environment.h"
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
  void set_create_tries(int tries) {
    core::Environment env = core::environment();
    env.waits.log_tail_create_tries = tries;
    core::set_environment(env);
  }

  std::filesystem::path log_ = root_.outside() / "Logs" / "ShooterGame.log";
  std::shared_ptr<process::ConsoleBuffer> buffer_ = std::make_shared<process::ConsoleBuffer>();
  process::TailStopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(LogFileTail, FollowsAGrowingShrinkingAndReplacedFile) {
  // No wait for the file's creation: the thread follows a file that comes only after it
  // has stopped waiting for it.
  set_create_tries(0);
  std::thread tail(&process::log_file_tail_thread, log_, process::LogFilePosition{}, stop_, process::ConsoleFeed(buffer_));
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

// The flag is set while the thread still waits for the file to be created (its tries never
// run out here), or once it follows a file that came during that wait; either way the
// thread ends on it, and reads nothing after it.
TEST_F(LogFileTail, EndsOnItsFlagWhetherOrNotTheFileCame) {
  for (const bool came : {false, true}) {
    SCOPED_TRACE(came ? "the file came" : "no file");
    std::filesystem::remove_all(log_.parent_path());
    buffer_ = std::make_shared<process::ConsoleBuffer>();
    stop_ = std::make_shared<std::atomic<bool>>(false);
    set_create_tries(std::numeric_limits<int>::max());
    std::atomic<bool> ended{false};
    std::thread tail([&, stop = stop_, buffer = buffer_] {
      process::log_file_tail_thread(log_, process::LogFilePosition{}, stop, process::ConsoleFeed(buffer));
      ended = true;
    });
    if (came) {
      std::filesystem::create_directories(log_.parent_path());
      write("one\n");
      EXPECT_TRUE(has(1));
    }
    stop_->store(true);
    EXPECT_TRUE(eventually([&] { return ended.load(); })) << "the thread ends on its flag";
    // A thread that went on waiting for the file is let out, so that it can be joined.
    std::filesystem::create_directories(log_.parent_path());
    write("late\n");
    tail.join();
    EXPECT_EQ(lines(), came ? std::vector<std::string>{"one"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zelvin::testkit
