#include "shell/app_icon.h"

#include <array>

namespace zelvin::shell {
namespace {

constexpr int ICON_SIDE = ICON_SIZE;
using Pixels = std::array<unsigned char, ICON_SIDE * ICON_SIDE * 4>;

// A white "Z" on a rounded square that runs from the accent's dark end (top left) to
// its light end (bottom right), as the page's logo does.
constexpr bool in_rounded_square(int x, int y) {
  constexpr int radius = 7;
  const int cx = x < radius ? radius : (x > ICON_SIDE - 1 - radius ? ICON_SIDE - 1 - radius : x);
  const int cy = y < radius ? radius : (y > ICON_SIDE - 1 - radius ? ICON_SIDE - 1 - radius : y);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

constexpr bool in_letter(int x, int y) {
  if (x < 9 || x > 22 || y < 8 || y > 23) return false;
  if (y <= 10 || y >= 21) return true;  // the two bars
  // The diagonal from the top bar's right end to the bottom bar's left end.
  const int along = 22 - (y - 11) * 13 / 10;
  return x >= along - 2 && x <= along + 1;
}

constexpr Pixels draw() {
  Pixels pixels{};
  for (int y = 0; y < ICON_SIDE; ++y) {
    for (int x = 0; x < ICON_SIDE; ++x) {
      unsigned char* p = &pixels[static_cast<std::size_t>((y * ICON_SIDE + x) * 4)];
      if (!in_rounded_square(x, y)) continue;  // transparent
      if (in_letter(x, y)) {
        p[0] = p[1] = p[2] = p[3] = 255;
        continue;
      }
      const int t = x + y;  // 0 .. 62 along the diagonal
      p[0] = static_cast<unsigned char>(0x5b + (0x7c - 0x5b) * t / 62);
      p[1] = static_cast<unsigned char>(0x21 + (0x5f - 0x21) * t / 62);
      p[2] = static_cast<unsigned char>(0xb6 + (0xf6 - 0xb6) * t / 62);
      p[3] = 255;
    }
  }
  return pixels;
}

constexpr Pixels ICON_PIXELS = draw();

}  // namespace

std::span<const unsigned char> app_icon_rgba() { return ICON_PIXELS; }

}  // namespace zelvin::shell
