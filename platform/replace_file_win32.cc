/*
 * Renames one file over another through a swappable MoveFileExW call, pausing a millisecond
 * between tries while the old file is held open and returning other errors at once.
 */
#include "platform/replace_file.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace zelvin::platform {

ReplaceCalls& replace_calls() {
  static ReplaceCalls calls{[](const wchar_t* from, const wchar_t* to, unsigned long flags) -> int {
    return ::MoveFileExW(from, to, flags);
  }};
  return calls;
}

// Written through: the call answers once the move is on the disk, folder entries and all.
std::error_code replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    if (replace_calls().move_file(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD error = ::GetLastError();
    // A lasting refusal, such as missing rights, also gives ERROR_ACCESS_DENIED and so is retried
    // until the deadline.
    const bool held_open = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    // Checked after the attempt, so at least one move is made.
    if (!held_open || std::chrono::steady_clock::now() > give_up) {
      return std::error_code(static_cast<int>(error), std::system_category());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace zelvin::platform
