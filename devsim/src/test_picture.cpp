#include "test_picture.h"

#include <algorithm>
#include <cstring>

namespace devsim {
namespace {

constexpr uint8_t kFieldFill = 0x80;  // what fills a field beyond its last whole line
constexpr uint8_t kBlack = 16;
constexpr uint8_t kWhite = 235;

// A 3 x 5 digit font, one row of 3 bits per entry, top row first.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Where the luma of pixel (x, y) sits in a field of the line format.
struct Layout {
  int width = 0;
  int rows = 0;          // whole lines in the field
  int packedWidth = 0;   // pixels a line carries (whole groups only)
  size_t lineBytes = 0;
  bool yuy2 = false;

  explicit Layout(const PictureGeometry &g) : width(g.width), yuy2(g.yuy2) {
    lineBytes = yuy2 ? static_cast<size_t>(2 * width) : static_cast<size_t>(3 * width / 2);
    packedWidth = yuy2 ? width / 2 * 2 : width / 8 * 8;
    const size_t bytes = static_cast<size_t>(g.packets) * static_cast<size_t>(g.payloadBytes);
    rows = lineBytes == 0 || width <= 0 ? 0 : static_cast<int>(bytes / lineBytes);
  }
  size_t LumaOffset(int x, int y) const {
    const size_t line = static_cast<size_t>(y) * lineBytes;
    if (yuy2) return line + static_cast<size_t>(x) * 2;
    const int inGroup = x % 8;
    return line + static_cast<size_t>(x / 8) * 12 + static_cast<size_t>(inGroup < 4 ? inGroup : inGroup + 4);
  }
  void Fill(std::vector<uint8_t> &field, int x0, int y0, int x1, int y1, uint8_t value) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, packedWidth), y1 = std::min(y1, rows);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) field[LumaOffset(x, y)] = value;
  }
  void Digit(std::vector<uint8_t> &field, int x, int y, int scale, int digit) const {
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (kDigits[digit][row] & (4 >> col))
          Fill(field, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, kWhite);
  }
  void Number(std::vector<uint8_t> &field, int x, int y, int scale, uint32_t value, int digits) const {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      Digit(field, x + i * 4 * scale, y, scale, static_cast<int>(value % 10));
  }
};

bool SameGeometry(const PictureGeometry &a, const PictureGeometry &b) {
  return a.width == b.width && a.height == b.height && a.packets == b.packets && a.payloadBytes == b.payloadBytes &&
         a.yuy2 == b.yuy2;
}

// The ramp in the channel's colour (or black without a signal), packed.
std::vector<uint8_t> Background(int channel, const Layout &l, size_t bytes, bool signal) {
  std::vector<uint8_t> field(bytes, kFieldFill);
  uint8_t u = 128, v = 128;
  if (signal) {
    u = static_cast<uint8_t>(96 + (channel * 37) % 64);
    v = static_cast<uint8_t>(96 + (channel * 53) % 64);
  }
  std::vector<uint8_t> luma(static_cast<size_t>(std::max(l.width, 0)), kBlack);
  if (signal)
    for (int x = 0; x < l.width; ++x) luma[static_cast<size_t>(x)] = static_cast<uint8_t>(40 + 120 * x / l.width);
  for (int y = 0; y < l.rows; ++y) {
    uint8_t *out = field.data() + static_cast<size_t>(y) * l.lineBytes;
    if (l.yuy2) {
      for (int x = 0; x + 1 < l.width; x += 2, out += 4) out[0] = luma[x], out[1] = u, out[2] = luma[x + 1], out[3] = v;
    } else {
      const uint8_t chroma = (y & 1) ? v : u;
      for (int x = 0; x + 7 < l.width; x += 8, out += 12) {
        std::memcpy(out, &luma[static_cast<size_t>(x)], 4);
        std::memset(out + 4, chroma, 4);
        std::memcpy(out + 8, &luma[static_cast<size_t>(x) + 4], 4);
      }
    }
  }
  return field;
}

}  // namespace

const std::vector<uint8_t> &TestPicture::Field(int channel, uint32_t frame, const PictureGeometry &g, bool signal,
                                               bool still) {
  Channel &c = channels_[static_cast<size_t>(std::clamp(channel, 0, kStreamChannels - 1))];
  const Layout l(g);
  if (!c.valid || c.signal != signal || !SameGeometry(c.geometry, g)) {
    const size_t bytes = static_cast<size_t>(std::max(g.packets, 0)) * static_cast<size_t>(std::max(g.payloadBytes, 0));
    c.background = Background(channel, l, bytes, signal);
    c.geometry = g;
    c.signal = signal;
    c.valid = true;
    c.painted = false;
  }
  if (c.painted && c.frame == frame && c.still == still) return c.field;

  c.field = c.background;  // same size: a copy without a new allocation
  if (signal && l.rows > 0) {
    const uint32_t shown = still ? 0 : frame;  // the moving parts' picture number
    const int rows = l.rows;
    const int block = std::max(4, rows / 6);
    const int x = static_cast<int>((shown * 8u) % static_cast<uint32_t>(std::max(1, l.width - block)));
    l.Fill(c.field, x, rows / 2 - block / 2, x + block, rows / 2 + block / 2, kWhite);
    const int big = std::max(1, rows / 40);
    l.Digit(c.field, big * 2, big * 2, big, (channel + 1) % 10);
    const int small = std::max(1, rows / 80);
    l.Number(c.field, small * 2, rows - 6 * small, small, shown, 6);
  }
  // The device marks each field's parity in bit 0 of its first byte (set: bottom field); fields
  // alternate, starting with a top field.
  if (!c.field.empty()) c.field[0] = static_cast<uint8_t>((c.field[0] & 0xFE) | (frame & 1));
  c.frame = frame;
  c.still = still;
  c.painted = true;
  return c.field;
}

}  // namespace devsim
