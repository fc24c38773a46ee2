#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_access.h"
#include "platform/replace_file.h"
#include "platform/shared_read.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zelvin::platform {
namespace {

namespace fs = std::filesystem;

// Makes the change 300 times while another thread keeps reading; answers how many changes
// were refused.
int refusals_while_read(const std::function<void()>& read, const std::function<bool(int)>& change) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) read();
  });
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    if (!change(i)) ++refused;
  }
  done = true;
  reader.join();
  return refused;
}

TEST(SharedRead, ReadsFromTheOffsetOnlyInTheSameFileAndNotPastItsEnd) {
  testkit::TempDir dir;
  const fs::path log = dir.path() / "server.log";
  testkit::write_bytes(log, "abcdef");
  const std::optional<FileIdentity> same = file_identity(log);
  ASSERT_TRUE(same);
  const FileIdentity other{same->volume, same->index + 1};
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
  const auto read = [&] { (void)read_shared_from(log, std::nullopt, 0); };
  const auto move_aside = [&](int i) {
    std::error_code error;
    fs::rename(log, dir.path() / ("server-" + std::to_string(i) + ".log"), error);
    testkit::write_bytes(log, "line " + std::to_string(i) + "\n");
    return !error;
  };
  const int refused = refusals_while_read(read, move_aside);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(testkit::read_bytes(log), "line 299\n");
}

// A record written while another thread reads it again and again, as the page's listing does
// while a server's status changes: every write must land.
TEST(ReplaceByRename, ReplacesAFileThatIsBeingRead) {
  testkit::TempDir dir;
  const fs::path record = dir.path() / "zelvin.json";
  testkit::write_bytes(record, "{}");
  const auto read = [&] {
    (void)testkit::read_bytes(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto replace = [&](int i) {
    const fs::path next = dir.path() / ("zelvin.json." + std::to_string(i) + ".tmp");
    testkit::write_bytes(next, std::to_string(i));
    return !replace_by_rename(next, record);
  };
  const int refused = refusals_while_read(read, replace);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(testkit::read_bytes(record), "299");
}

// A file written over in place holds the new text only, whether it was longer or shorter.
TEST(OpenToRewrite, TheFileHoldsTheNewTextOnly) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  const std::pair<std::string, std::string> cases[] = {
      {"motd=A", "motd=Après\r\nlevel-seed=42"}, {"motd=Après\r\nlevel-seed=42", "pvp=true"}, {"motd=A", ""}};
  for (const auto& [before, after] : cases) {
    testkit::write_bytes(file, before);
    std::FILE* out = open_to_rewrite(file, after.size());
    ASSERT_TRUE(out) << after;
    EXPECT_EQ(std::fwrite(after.data(), 1, after.size(), out), after.size());
    EXPECT_TRUE(end_file_here(out));
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(testkit::read_bytes(file), after);
  }
  EXPECT_FALSE(open_to_rewrite(dir.path() / "missing", 1));
  EXPECT_EQ(testkit::entries(dir.path()), "server.properties");
}

TEST(ReplaceByRename, AMissingSourceIsAnError) {
  testkit::TempDir dir;
  testkit::write_bytes(dir.path() / "kept", "kept");
  EXPECT_TRUE(replace_by_rename(dir.path() / "missing", dir.path() / "kept"));
  EXPECT_EQ(testkit::read_bytes(dir.path() / "kept"), "kept");
}

}  // namespace
}  // namespace zelvin::platform
