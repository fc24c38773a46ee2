#include "core/cut_points.h"

#include <atomic>
#include <cstdlib>

namespace zelvin::core {

namespace {

std::atomic<int> armed{-1};
std::atomic<unsigned> arrivals_left{0};

}  // namespace

std::optional<CutPoint> cut_point_named(std::string_view name) {
  if (name == "file-opened") return CutPoint::file_opened;
  if (name == "file-replaced") return CutPoint::file_replaced;
  if (name == "folder-moved") return CutPoint::folder_moved;
  if (name == "entry-removed") return CutPoint::entry_removed;
  return std::nullopt;
}

void cut_at(CutPoint point, unsigned occurrence) {
  arrivals_left = occurrence;
  armed = static_cast<int>(point);
}

void reach(CutPoint point) {
  if (armed.load() != static_cast<int>(point)) return;
  if (arrivals_left.fetch_sub(1) == 1) std::_Exit(CUT_EXIT_CODE);
}

}  // namespace zelvin::core
