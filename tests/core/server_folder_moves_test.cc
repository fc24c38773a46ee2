#include "core/server_folder_moves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/server_meta.h"
#include "core/server_paths.h"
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

}  // namespace
}  // namespace zelvin::core
