#pragma once
// The steps of the writes that change files and folders, where a kill would leave the most
// half-done. A test host can have the process end at the n-th time a step is reached, as a
// kill would end it there; otherwise reaching one does nothing.

#include <optional>
#include <string_view>

namespace zelvin::core {

enum class CutPoint {
  file_opened,    // the whole-file writer has opened the file it writes, nothing in it yet
  file_replaced,  // the whole-file writer has put its new file in place
  folder_moved,   // a server folder has been renamed, or moved aside to be deleted
  entry_removed,  // one entry of a folder being deleted has been removed
};

// The exit code of a process ended at a cut point.
inline constexpr int CUT_EXIT_CODE = 86;

// "file-opened", "file-replaced", "folder-moved", "entry-removed".
std::optional<CutPoint> cut_point_named(std::string_view name);

// From now on the `occurrence`-th (1 for the first) arrival at `point` ends the process at once.
void cut_at(CutPoint point, unsigned occurrence);

void reach(CutPoint point);

}  // namespace zelvin::core
