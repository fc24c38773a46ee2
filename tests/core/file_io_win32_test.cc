// The whole-file writer keeps what the file it replaces is: a read-only file is left alone,
// a link stays a link; the move that puts the new file in place is written through; a file
// written over in place is left as it was by the room taken for it, and by a full disk.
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

// The text of the file written over, and what the stand-ins of the calls that take the
// room answer.
const std::string before = "motd=Avant";
DWORD allocation_answer = ERROR_SUCCESS;
DWORD end_of_file_answer = ERROR_SUCCESS;

std::string call(const char* name, long long size) {
  std::string seen = name;
  seen += ' ';
  seen += std::to_string(size);
  return seen;
}

// Room taken as Windows takes it, the end left where it is, or refused with the answer.
int allocation_stand_in(void*, long long size) {
  calls_seen.push_back(call("allocation", size));
  if (allocation_answer == ERROR_SUCCESS) return 1;
  ::SetLastError(allocation_answer);
  return 0;
}

// The end set, then for a length past `before` the answer: a file system that finds the
// disk full once it has lengthened the file.
int end_of_file_stand_in(void* handle, long long size) {
  calls_seen.push_back(call("end of file", size));
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) return 0;
  if (size <= static_cast<long long>(before.size()) || end_of_file_answer == ERROR_SUCCESS) return 1;
  ::SetLastError(end_of_file_answer);
  return 0;
}

// A file written over in place takes the room for its new length first: on a full disk the
// answer is the disk's, and the file is as it was. Where the file system keeps no
// allocation apart from the length, the end set for the room is set back.
TEST(WholeFileWriterWin32, ARewriteOnAFullDiskLeavesTheFileAsItWas) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  const std::vector<std::string> allocated{"allocation 40"};
  const std::vector<std::string> end_set{"allocation 40", "end of file 40", "end of file 10"};
  const struct {
    DWORD allocation;
    std::vector<std::string> calls;
  } cases[] = {{ERROR_DISK_FULL, allocated},         {ERROR_HANDLE_DISK_FULL, allocated},
               {ERROR_INVALID_PARAMETER, end_set},   {ERROR_NOT_SUPPORTED, end_set},
               {ERROR_INVALID_FUNCTION, end_set},    {ERROR_CALL_NOT_IMPLEMENTED, end_set}};
  const SwappedCalls full_disk(platform::rewrite_calls(), {allocation_stand_in, end_of_file_stand_in});
  end_of_file_answer = ERROR_DISK_FULL;
  for (const auto& [allocation, calls] : cases) {
    SCOPED_TRACE(allocation);
    write_bytes(file, before);
    calls_seen.clear();
    allocation_answer = allocation;
    std::FILE* out = platform::open_to_rewrite(file, 40);
    const int error = errno;
    if (out) std::fclose(out);
    ASSERT_FALSE(out);
    EXPECT_EQ(errno_text(error), "No space left on device");
    EXPECT_EQ(calls_seen, calls);
    EXPECT_EQ(read_bytes(file), before);
  }
}

// `file`, holding `before`, opened to be written over with a longer text: as it was while
// open, and once closed with nothing written.
void expect_room_taken_as_it_was(const fs::path& file) {
  std::FILE* out = platform::open_to_rewrite(file, 64);
  ASSERT_TRUE(out) << errno_text(errno);
  EXPECT_EQ(read_bytes(file), before);
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(read_bytes(file), before);
}

// The room taken for a longer text leaves the file's length and content as they were until
// the text is written: a kill right after it loses nothing and adds nothing.
TEST(WholeFileWriterWin32, TheRoomTakenForARewriteLeavesTheFileAsItWas) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, before);
  calls_seen.clear();
  allocation_answer = ERROR_SUCCESS;
  end_of_file_answer = ERROR_SUCCESS;
  const SwappedCalls allocating(platform::rewrite_calls(), {allocation_stand_in, end_of_file_stand_in});
  expect_room_taken_as_it_was(file);
  EXPECT_EQ(calls_seen, (std::vector<std::string>{"allocation 64"}));
}

// The same with the system's own calls, where the file system takes room apart from the
// length (wine takes none: the end of the file is its room).
TEST(WholeFileWriterWin32, TheRoomTheSystemTakesForARewriteLeavesTheFileAsItWas) {
  testkit::TempDir dir;
  const fs::path probe = dir.path() / "probe";
  write_bytes(probe, "");
  {
    const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = 64;
    const bool allocates = ::SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation);
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!allocates) GTEST_SKIP() << "this system takes no room apart from the length here (error " << error << ")";
  }
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, before);
  expect_room_taken_as_it_was(file);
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
