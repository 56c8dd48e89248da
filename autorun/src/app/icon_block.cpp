// The program's icon block (see autorun/exe_resources.h): a fixed-size ELF section holding an
// icon file, which the designer replaces in a published player. The build's own icon is drawn
// here, a 32 x 32 disc in 32-bit colour, since there is no artwork to take it from.
#include <array>
#include <cstdint>

#include "autorun/exe_resources.h"

namespace {

constexpr int kSide = 32;
constexpr size_t kPixelBytes = kSide * kSide * 4, kMaskBytes = kSide * 4;
constexpr size_t kIconBytes = 6 + 16 + 40 + kPixelBytes + kMaskBytes;

constexpr void Put16(std::array<uint8_t, kIconBytes> &a, size_t at, uint32_t v) {
  a[at] = static_cast<uint8_t>(v);
  a[at + 1] = static_cast<uint8_t>(v >> 8);
}
constexpr void Put32(std::array<uint8_t, kIconBytes> &a, size_t at, uint32_t v) {
  Put16(a, at, v & 0xFFFF);
  Put16(a, at + 2, v >> 16);
}

constexpr std::array<uint8_t, kIconBytes> DrawIcon() {
  std::array<uint8_t, kIconBytes> a{};
  Put16(a, 2, 1);  // an icon
  Put16(a, 4, 1);  // one image
  a[6] = a[7] = kSide;
  Put16(a, 10, 1);                      // planes
  Put16(a, 12, 32);                     // bits per pixel
  Put32(a, 14, 40 + kPixelBytes + kMaskBytes);
  Put32(a, 18, 22);
  Put32(a, 22, 40);                     // BITMAPINFOHEADER
  Put32(a, 26, kSide);
  Put32(a, 30, 2 * kSide);              // colour rows and mask rows
  Put16(a, 34, 1);
  Put16(a, 36, 32);
  const size_t pixels = 22 + 40, mask = pixels + kPixelBytes;
  for (int y = 0; y < kSide; ++y) {     // bottom-up rows
    for (int x = 0; x < kSide; ++x) {
      const int dx = 2 * x + 1 - kSide, dy = 2 * y + 1 - kSide, r2 = dx * dx + dy * dy;
      const bool disc = r2 <= 30 * 30 && r2 >= 9 * 9;
      const size_t at = pixels + static_cast<size_t>((y * kSide + x) * 4);
      if (disc) {
        const int shade = 150 + (dx - dy + 60) * 100 / 120;  // lighter toward the top right
        a[at] = static_cast<uint8_t>(shade);                 // blue
        a[at + 1] = static_cast<uint8_t>(shade * 3 / 4);     // green
        a[at + 2] = static_cast<uint8_t>(shade / 2);         // red
        a[at + 3] = 255;
      } else {
        a[mask + static_cast<size_t>(y * 4 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return a;
}

constexpr autorun::IconBlockHeader MakeHeader() {
  autorun::IconBlockHeader h{};
  for (size_t i = 0; i < sizeof h.magic; ++i) h.magic[i] = autorun::kIconMagic[i];
  h.size = kIconBytes;  // the section is little-endian, as is every machine this builds for
  return h;
}

struct IconBlock {
  autorun::IconBlockHeader header;
  std::array<uint8_t, kIconBytes> icon;
  std::array<uint8_t, autorun::kMaxIconFileSize - kIconBytes> rest;
};
static_assert(sizeof(IconBlock) == autorun::kIconBlockSize);

}  // namespace

extern "C" {
__attribute__((used, section(".autorun_icon"), aligned(16)))
const IconBlock kAutorunIconBlock = {MakeHeader(), DrawIcon(), {}};
}
