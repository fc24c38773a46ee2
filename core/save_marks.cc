#include "core/save_marks.h"

#include <map>
#include <memory>
#include <system_error>

#include "core/file_io.h"
#include "platform/path_case.h"

namespace zelvin::core {

namespace {

struct Turns {
  std::mutex lock;
  std::size_t waiting = 0;
};

std::mutex& table_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// One entry per server folder, made on first use and kept for the run. Every spelling of
// the folder that names the same one on disk shares its entry.
Turns& turns_of(const std::filesystem::path& server_folder) {
  static auto* table = new std::map<std::filesystem::path, std::unique_ptr<Turns>>;
  std::unique_ptr<Turns>& turns = (*table)[platform::case_folded(server_folder.lexically_normal())];
  if (!turns) turns = std::make_unique<Turns>();
  return *turns;
}

std::unique_lock<std::mutex> wait_for_turn(const std::filesystem::path& server_folder) {
  Turns* turns = nullptr;
  {
    std::lock_guard guard(table_lock());
    turns = &turns_of(server_folder);
    ++turns->waiting;
  }
  std::unique_lock turn(turns->lock);
  std::lock_guard guard(table_lock());
  --turns->waiting;
  return turn;
}

}  // namespace

SaveTurn::SaveTurn(const std::filesystem::path& server_folder, bool mark)
    : folder_(server_folder), turn_(wait_for_turn(server_folder)), marked_(mark) {
  // A mark that can't be written leaves the save to go on: only a kill would make it matter.
  if (marked_) (void)write_file_text(folder_ / SAVE_MARK_FILE, "");
}

SaveTurn::~SaveTurn() {
  if (marked_) done();
}

void SaveTurn::done() {
  std::error_code ignored;
  std::filesystem::remove(folder_ / SAVE_MARK_FILE, ignored);
  marked_ = false;
}

bool save_was_cut(const std::filesystem::path& server_folder) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(server_folder / SAVE_MARK_FILE, ec));
}

std::size_t saves_waiting(const std::filesystem::path& server_folder) {
  std::lock_guard guard(table_lock());
  return turns_of(server_folder).waiting;
}

}  // namespace zelvin::core
