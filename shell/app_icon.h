#pragma once
// The window and taskbar icon: the product's logo as 32 x 32 RGBA, rows from the top.

#include <cstddef>
#include <span>

namespace zelvin::shell {

inline constexpr int ICON_SIZE = 32;

std::span<const unsigned char> app_icon_rgba();  // 32 * 32 * 4 bytes

}  // namespace zelvin::shell
