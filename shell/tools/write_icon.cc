// Build-time tool: writes the window's icon as an .ico file, for the Windows program's
// icon resource (what Explorer and the taskbar show before the window opens).
//   write_icon OUT.ico
// One 32-bit image: the colour rows from the bottom in blue, green, red, alpha order, then
// the one-bit mask that marks the transparent pixels for readers that ignore the alpha.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "shell/app_icon.h"

namespace {

using zelvin::shell::ICON_SIZE;

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xffff));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string icon_image() {
  const auto rgba = zelvin::shell::app_icon_rgba();
  constexpr std::uint32_t side = ICON_SIZE;
  constexpr std::uint32_t mask_row = (side + 31) / 32 * 4;
  std::string image;
  put32(image, 40);        // header size
  put32(image, side);      // width
  put32(image, side * 2);  // height: the colours and the mask
  put16(image, 1);         // planes
  put16(image, 32);        // bits per pixel
  put32(image, 0);         // uncompressed
  put32(image, side * side * 4 + mask_row * side);
  for (int i = 0; i < 4; ++i) put32(image, 0);
  for (std::uint32_t row = side; row-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const unsigned char* p = &rgba[(row * side + x) * 4];
      image += static_cast<char>(p[2]);
      image += static_cast<char>(p[1]);
      image += static_cast<char>(p[0]);
      image += static_cast<char>(p[3]);
    }
  }
  for (std::uint32_t row = side; row-- > 0;) {
    std::string bits(mask_row, '\0');
    for (std::uint32_t x = 0; x < side; ++x) {
      if (rgba[(row * side + x) * 4 + 3] == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    image += bits;
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_icon OUT.ico\n");
    return 2;
  }
  const std::string image = icon_image();
  std::string ico;
  put16(ico, 0);  // reserved
  put16(ico, 1);  // an icon
  put16(ico, 1);  // one image
  ico += static_cast<char>(ICON_SIZE);
  ico += static_cast<char>(ICON_SIZE);
  ico += '\0';  // no palette
  ico += '\0';
  put16(ico, 1);   // planes
  put16(ico, 32);  // bits per pixel
  put32(ico, static_cast<std::uint32_t>(image.size()));
  put32(ico, 6 + 16);  // the image follows this one entry
  ico += image;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
