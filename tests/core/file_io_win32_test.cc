// The whole-file writer keeps what the file it replaces is: a read-only file is left alone,
// a link stays a link; the move that puts the new file in place is written through; a file
// written over in place is left as it was by a full disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "tests/core/whole_file_writer_test.h"
#include "tests/support/temp_dir.h"

namespace zelvin::core {
namespace {

DWORD attributes_of(const fs::path& file) { return ::GetFileAttributesW(file.c_str()); }

TEST(WholeFileWriterWin32, AReadOnlyFileIsNotReplacedAndAnswersTheErrorOfWritingIt) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, "rcon.password=secret");
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  const Result<void> written = write_file_text(file, "rcon.password=");
  const DWORD attributes = attributes_of(file);
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), errno_text(EACCES));
  EXPECT_EQ(read_bytes(file), "rcon.password=secret");
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(entries(dir.path()), "server.properties");
}

TEST(WholeFileWriterWin32, ALinkStaysALinkAndTheFileItPointsToGetsTheSave) {
  testkit::TempDir dir;
  const fs::path shared = dir.path() / "shared" / "ops.json";
  const fs::path server = dir.path() / "Mc";
  write_bytes(shared, "[]");
  fs::create_directories(server);
  const fs::path link = server / "ops.json";
  if (!::CreateSymbolicLinkW(link.c_str(), LR"(..\shared\ops.json)", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "this system makes no symbolic link here (error " << ::GetLastError()
                 << "): it needs developer mode or the right to make links";
  }
  const DWORD made = attributes_of(link);
  if (made == INVALID_FILE_ATTRIBUTES || !(made & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "the link was answered as made but isn't there: wine's CreateSymbolicLinkW makes none";
  }
  ASSERT_TRUE(write_file_text(link, "[1]"));
  EXPECT_EQ(read_bytes(shared), "[1]");
  EXPECT_TRUE(attributes_of(link) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(entries(server), "ops.json");
  EXPECT_EQ(entries(dir.path() / "shared"), "ops.json");
}

// A file written over in place takes the room for its new length first: on a full disk the
// answer is the disk's, and the file is as it was, its old end set back.
TEST(WholeFileWriterWin32, ARewriteOnAFullDiskLeavesTheFileAsItWas) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, "motd=Avant");
  calls_seen.clear();
  const SwappedCalls full_disk(platform::rewrite_calls(), {[](void*, long long size) {
                                 calls_seen.push_back(std::to_string(size));
                                 ::SetLastError(ERROR_DISK_FULL);
                                 return 0;
                               }});
  std::FILE* out = platform::open_to_rewrite(file, 40);
  const int error = errno;
  if (out) std::fclose(out);
  ASSERT_FALSE(out);
  EXPECT_EQ(errno_text(error), "No space left on device");
  EXPECT_EQ(calls_seen, (std::vector<std::string>{"40", "10"}));
  EXPECT_EQ(read_bytes(file), "motd=Avant");
}

TEST(WholeFileWriterWin32, TheMoveIsWrittenThrough) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "zelvin.json";
  write_bytes(file, "{}");
  const RecordedCalls recording({[](const wchar_t* from, const wchar_t* to, unsigned long flags) {
    calls_seen.push_back(fs::path(from).parent_path().string() + " -> " + fs::path(to).string() + " " +
                         std::to_string(flags));
    return forward.move_file(from, to, flags);
  }});
  const Result<void> written = write_file_text(file, "{\"name\": \"Mc\"}");
  ASSERT_TRUE(written);
  EXPECT_EQ(calls_seen, (std::vector<std::string>{dir.path().string() + " -> " + file.string() + " " +
                                                  std::to_string(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)}));
  EXPECT_EQ(read_bytes(file), "{\"name\": \"Mc\"}");
}

}  // namespace
}  // namespace zelvin::core
