#include "core/server_folder_moves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "tests/core/whole_file_writer_test.h"
#include "tests/support/temp_root.h"

namespace zelvin::core {
namespace {

// Whether the folder holds a record write's new file, not yet put in place.
bool write_under_way(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() == ".tmp") return true;
  }
  return false;
}

// A server's end writes its status whenever it comes, also just as a deletion or a rename
// moves the folder. A move in the middle of that write failed the write (its new record had
// no folder left to go in) and, on Windows, which can't move a folder with a file open in
// it, failed the move. Each move here comes while a write is seen under way.
TEST(MoveServerFolder, WaitsForTheRecordWriteUnderWay) {
  testkit::TempRoot root;
  const auto folder = server_dir("s");
  const auto moved = server_dir("s2");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(write_meta(folder, json{{"status", "offline"}}).ok());

  std::atomic<bool> done = false;
  std::atomic<int> edits = 0;
  std::atomic<int> write_failures = 0;
  std::string first_write_failure;
  std::thread writer([&] {
    for (int i = 0; !done; ++i) {
      const MetaEditResult edited = edit_meta(folder, [i](json& record) {
        record["status"] = i % 2 ? "online" : "offline";
        return true;
      });
      if (edited.status == MetaEditStatus::WriteFailed && write_failures++ == 0) first_write_failure = edited.write_error;
      ++edits;
    }
  });

  std::string move_failure;
  for (int round = 0; round < 100 && move_failure.empty(); ++round) {
    while (!write_under_way(folder)) std::this_thread::yield();
    const int before = edits;
    if (std::error_code ec = move_server_folder(folder, moved)) {
      move_failure = "away: " + ec.message();
      break;
    }
    // Away until the write seen has ended and one edit more has found no folder.
    while (edits < before + 2) std::this_thread::yield();
    if (std::error_code back = move_server_folder(moved, folder)) move_failure = "back: " + back.message();
  }
  done = true;
  writer.join();

  EXPECT_EQ(move_failure, "");
  EXPECT_EQ(write_failures, 0) << first_write_failure;
  EXPECT_TRUE(std::holds_alternative<json>(read_meta(folder)));
}


// The folders that listings skip and start-ups put right: those of deletions and creations
// under way, with the server's name after their digits or, as earlier deletions left
// them, without it.
TEST(SetAsideFolders, AreKnownByTheirWholeName) {
  const std::pair<const char*, bool> cases[] = {
      {".zelvin-deleted..0123456789abcdef", true},
      {".zelvin-deleted..0123456789abcdef.Mc", true},
      {".zelvin-created..0123456789abcdef.Mc", true},
      {".zelvin-deleted..0123456789abcdef.", false},
      {".zelvin-deleted..0123456789abcdefMc", false},
      {".zelvin-deleted..0123456789ABCDEF", false},
      {".zelvin-deleted..0123456789abcde", false},
      {".zelvin-other..0123456789abcdef.Mc", false},
      {"Mc", false},
  };
  for (const auto& [name, aside] : cases) EXPECT_EQ(is_set_aside(std::filesystem::path("servers") / name), aside) << name;
}

TEST(CreateServerFolder, TheFolderComesUnderItsNameWithItsRecord) {
  testkit::TempRoot root;  // no servers folder yet
  const json record = {{"name", "Nv"}, {"status", "installing"}};
  ASSERT_TRUE(create_server_folder(server_dir("Nv"), record).ok());
  EXPECT_EQ(std::get<json>(read_meta(server_dir("Nv"))), record);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(servers_dir())) names.push_back(path_text(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Nv"});
}

#ifndef _WIN32
// A full disk refuses the first record: the creation says so and leaves no folder behind,
// so the name is free for the next one.
TEST(CreateServerFolder, ARecordThatCantBeWrittenLeavesTheNameFree) {
  testkit::TempRoot root;
  const json record = {{"name", "Nv"}, {"status", "installing"}};
  {
    platform::ReplaceCalls full = platform::replace_calls();
    full.rename = [](const char*, const char*) {
      errno = ENOSPC;
      return -1;
    };
    const RecordedCalls disk_full(full);
    const Result<void> made = create_server_folder(server_dir("Nv"), record);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), errno_text(ENOSPC));
  }
  EXPECT_TRUE(std::filesystem::is_empty(servers_dir()));
  ASSERT_TRUE(create_server_folder(server_dir("Nv"), record).ok());
  EXPECT_EQ(std::get<json>(read_meta(server_dir("Nv"))), record);
}
#endif

}  // namespace
}  // namespace zelvin::core
