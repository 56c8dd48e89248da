#include "autorun/drawing.h"

#include <cmath>

namespace autorun {
namespace {

// The classic desktop's system colours by index, as 0xRRGGBB.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
    0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
    0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7,
    0xF0F0F0,
};

// a + (b - a) x i / n rounded to the nearest integer, halves to the even one, in integers.
int Channel(int a, int b, int64_t n, int64_t i) {
  const int64_t num = int64_t{a} * n + int64_t{b - a} * i;  // never negative for channels 0-255, 0 <= i <= n
  int64_t q = num / n;
  const int64_t twice = 2 * (num % n);
  if (twice > n || (twice == n && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

}  // namespace

Color ResolveColor(Color color) {
  if (color >= 0) return color;
  const uint32_t index = static_cast<uint32_t>(color) & 0xFF;
  if (index >= sizeof(kSystemColors) / sizeof(kSystemColors[0])) return 0;
  const uint32_t rgb = kSystemColors[index];
  return MakeColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

Color GradientStepColor(Color c1, Color c2, int64_t n, int64_t i) {
  c1 = ResolveColor(c1);
  c2 = ResolveColor(c2);
  if (n < 1) return c1;
  return MakeColor(Channel(RedOf(c1), RedOf(c2), n, i), Channel(GreenOf(c1), GreenOf(c2), n, i),
                   Channel(BlueOf(c1), BlueOf(c2), n, i));
}

bool GradientDraws(int style) { return style >= 1 && style <= 8; }
bool GradientIsHorizontal(int style) { return style == 1 || style == 2 || style == 5 || style == 6; }

Color GradientLineColor(int style, Color c1, Color c2, int32_t from, int32_t to, int32_t pos) {
  const int64_t size = int64_t{to} - from, half = size / 2, middle = (int64_t{from} + to) / 2;
  if (style == 2 || style == 4 || style == 6 || style == 8) std::swap(c1, c2);
  switch (style) {
    case 1: case 2: case 3: case 4:
      return GradientStepColor(c1, c2, size, pos - from);
    case 5: case 6:
      // c1 along the middle row, c2 at top and bottom.
      return pos < middle ? GradientStepColor(c2, c1, half, pos - from) : GradientStepColor(c1, c2, half, pos - middle);
    default:
      // 7 and 8: c1 along the middle column, mirrored to both sides around it.
      return pos < middle ? GradientStepColor(c1, c2, half, middle - pos) : GradientStepColor(c1, c2, half, pos - middle);
  }
}

}  // namespace autorun
