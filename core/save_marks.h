#pragma once
// A mark kept in a server folder while a save changes its record and the game files made
// from it. A mark found at start-up says that a kill cut such a save: the record holds what
// was saved so far, and the game files are made again from it before anything runs on them.

#include <cstddef>
#include <filesystem>
#include <mutex>

#include "platform/result.h"

namespace zelvin::core {

inline constexpr const char* SAVE_MARK_FILE = "zelvin.saving";

// One save of a server's record and the files made from it. Saves of one server take turns:
// the constructor waits until the save before it has ended, so none removes the mark of
// another still between its record and its files. With `mark`, the mark is written at once
// and removed when the save ends, answered or failed; only a kill leaves it. Without, the
// save only takes its turn (a repair of what a cut save left: the mark goes with done()).
class SaveTurn {
 public:
  explicit SaveTurn(const std::filesystem::path& server_folder, bool mark = true);
  ~SaveTurn();
  SaveTurn(const SaveTurn&) = delete;
  SaveTurn& operator=(const SaveTurn&) = delete;

  // Removes the mark now.
  void done();

 private:
  std::filesystem::path folder_;
  std::unique_lock<std::mutex> turn_;
  bool marked_;
};

bool save_was_cut(const std::filesystem::path& server_folder);

// How many saves of the folder wait for their turn (for tests).
std::size_t saves_waiting(const std::filesystem::path& server_folder);

}  // namespace zelvin::core
