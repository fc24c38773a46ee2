/*
 * Checks reads of a log that may be replaced between or during them. One test varies the identity
 * and offset passed in and compares where the read started. The other renames and rewrites the
 * path under a looping reader thread, counting refused renames.
 */
#include "platform/shared_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

TEST(SharedRead, ReadsFromTheOffsetOnlyInTheSameFileAndNotPastItsEnd) {
  testkit::TempDir dir;
  const fs::path log = dir.path() / "server.log";
  testkit::write_bytes(log, "abcdef");
  const std::optional<FileIdentity> same = file_identity(log);
  ASSERT_TRUE(same);
  const FileIdentity other{same->volume, same->index + 1};
  // Offset 6 equals the length of "abcdef", so it stands and yields no bytes; 9 lies past the end,
  // so the read restarts at 0, as it does for another identity or none.
  const struct {
    std::optional<FileIdentity> file;
    std::uint64_t offset;
    std::uint64_t start;
    std::string bytes;
  } cases[] = {{same, 0, 0, "abcdef"}, {same, 4, 4, "ef"},   {same, 6, 6, ""},
               {same, 9, 0, "abcdef"}, {other, 4, 0, "abcdef"}, {std::nullopt, 4, 0, "abcdef"}};
  for (const auto& c : cases) {
    const std::optional<SharedRead> read = read_shared_from(log, c.file, c.offset);
    ASSERT_TRUE(read) << c.offset;
    EXPECT_EQ(read->file, *same);
    EXPECT_EQ(read->start, c.start) << c.offset;
    EXPECT_EQ(read->bytes, c.bytes) << c.offset;
  }
  EXPECT_FALSE(read_shared_from(dir.path() / "missing.log", same, 0));
}

// A server moves its log aside and starts a new one while it is being read: on Windows the
// move fails whenever the reader's handle doesn't share deletion.
TEST(SharedRead, TheWriterCanMoveTheFileAsideWhileItIsRead) {
  testkit::TempDir dir;
  const fs::path log = dir.path() / "server.log";
  testkit::write_bytes(log, "first\n");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) (void)read_shared_from(log, std::nullopt, 0);
  });
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    // Without this argument a failed rename would throw, and unwinding past the joinable thread
    // would terminate the process.
    std::error_code error;
    fs::rename(log, dir.path() / ("server-backup-" + std::to_string(i) + ".log"), error);
    if (error) ++refused;
    // The next round's rename needs a file at this path again.
    testkit::write_bytes(log, "line " + std::to_string(i) + "\n");
  }
  done = true;
  reader.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(testkit::read_bytes(log), "line 299\n");
}

}  // namespace
}  // namespace zelvin::platform
