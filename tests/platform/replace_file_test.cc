#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// A record written while another thread keeps reading it, as the page's listing does while a
// server's status changes: every write must land.
TEST(ReplaceByRename, ReplacesAFileThatIsBeingRead) {
  testkit::TempDir dir;
  const fs::path record = dir.path() / "zelvin.json";
  testkit::write_bytes(record, "{}");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) (void)testkit::read_bytes(record);
  });
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    const fs::path next = dir.path() / ("zelvin.json." + std::to_string(i) + ".tmp");
    testkit::write_bytes(next, std::to_string(i));
    if (replace_by_rename(next, record)) ++refused;
  }
  done = true;
  reader.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(testkit::read_bytes(record), "299");
}

TEST(ReplaceByRename, AMissingSourceIsAnError) {
  testkit::TempDir dir;
  testkit::write_bytes(dir.path() / "kept", "kept");
  EXPECT_TRUE(replace_by_rename(dir.path() / "missing", dir.path() / "kept"));
  EXPECT_EQ(testkit::read_bytes(dir.path() / "kept"), "kept");
}

}  // namespace
}  // namespace zelvin::platform
