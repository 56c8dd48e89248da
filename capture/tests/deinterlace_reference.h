// A plain, slow model of the de-interlace filter, written pixel by pixel from the rules of the
// filter (history, parity, motion measure, modes, weaving, adaptive lines, noise reduction, the
// 12-bit conversion and the full-size scaler), against which the fast filter is compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace vexohw::reference {

using Bytes = std::vector<uint8_t>;

// A field or frame of YUY2 lines, w pixels wide.
struct Lines {
  // Pixel x of row y takes bytes (y * w + x) * 2 and the next one. Byte 0 is luma and byte 1 is
  // the pixel's chroma byte: U for even x and V for odd x.
  int w = 0, h = 0;
  Bytes px;
  Lines() = default;
  Lines(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 2) {}
  uint8_t &At(int x, int y, int byte) { return px[(static_cast<size_t>(y) * w + x) * 2 + byte]; }
  uint8_t At(int x, int y, int byte) const { return px[(static_cast<size_t>(y) * w + x) * 2 + byte]; }
  int Luma(int x, int y) const { return At(x, y, 0); }
};

// Fills a row with luma 0 and chroma 128, which is black with neutral colour.
inline void Black(Lines &l, int row) {
  for (int x = 0; x < l.w; ++x) l.At(x, row, 0) = 0, l.At(x, row, 1) = 128;
}

// 12-bit line format: 12 bytes per 8 pixels (luma 0-3, one chroma byte per pixel pair, luma
// 4-7); U on even lines, V on odd ones. Rows 0 .. fh-2 converted, then rows fh-2, fh-1 black.
inline Lines ConvertPacked(const uint8_t *raw, int w, int fh) {
  // A line holds w * 3 / 2 bytes. For w = 16 that is 24 bytes, two groups of 12.
  Lines out(w, fh);
  const int line = w * 3 / 2;
  // The loop stops at fh-2 because an odd row takes its U from line r+1, which must exist. Row
  // fh-2 is converted and then blackened below.
  for (int r = 0; r <= fh - 2; ++r) {
    const int uRow = r % 2 == 0 ? r : r + 1;
    const int vRow = r % 2 == 0 ? r + 1 : r;
    for (int x = 0; x < w; ++x) {
      const int group = x / 8, k = x % 8;
      // Pixels 0-3 of a group sit at bytes 0-3 and pixels 4-7 at bytes 8-11. For example, k = 5
      // reads byte 9.
      out.At(x, r, 0) = raw[r * line + group * 12 + (k < 4 ? k : k + 4)];
      const int chromaRow = x % 2 == 0 ? uRow : vRow;
      // Both pixels of a pair read the same byte 4 + k/2, the even one from the U line and the odd
      // one from the V line.
      out.At(x, r, 1) = raw[chromaRow * line + group * 12 + 4 + k / 2];
    }
  }
  // max keeps the start at row 0 when fh is below 2.
  for (int r = std::max(0, fh - 2); r < fh; ++r) Black(out, r);
  return out;
}

// Sums the luma differences between n and the field two back (n2). Each stepped b is even, so b +
// 2i lands on the luma bytes of four pixels. A border of 16 lines and 16 bytes is skipped on every
// side, so pictures under 33 lines measure 0.
inline int Motion(const Lines &n, const Lines &n2) {
  int m = 0;
  const int lineBytes = 2 * n.w;
  for (int y = 16; y <= n.h - 17; ++y)
    for (int b = 16; b + 8 <= lineBytes - 16; b += 8) {
      int d[4];
      for (int i = 0; i < 4; ++i) d[i] = n.px[static_cast<size_t>(y) * lineBytes + b + 2 * i] - n2.px[static_cast<size_t>(y) * lineBytes + b + 2 * i];
      // Each pair of squared differences is divided by 8192 and rounded down, so small changes add
      // nothing. Two differences of 64 give 8192 >> 13 = 1.
      m += ((d[0] * d[0] + d[1] * d[1]) >> 13) + ((d[2] * d[2] + d[3] * d[3]) >> 13);
    }
  return m;
}

// Works on groups of 8 bytes. s divides, so it must not be zero. q is 65536 / s rounded, so s = 35
// gives q = 1872.
inline void NoiseReduction(Lines &n, const Lines &n2, int s) {
  const int q = (s / 2 + 65536) / s;
  for (size_t g = 0; g < n.px.size(); g += 8) {
    // The last group is shorter when the size is no multiple of 8.
    const size_t end = std::min(g + 8, n.px.size());
    int sum = 0;
    for (size_t i = g; i < end; ++i) sum += std::abs(n.px[i] - n2.px[i]);
    long long f = static_cast<long long>(std::min(sum, 255)) * q;
    // A loud group (f >= 78643) keeps the new values. f from 65536 up to 78642 is held at 65534,
    // one step short of a full move.
    if (f >= 78643)
      f = 65535;
    else if (f >= 65536)
      f = 65534;
    for (size_t i = g; i < end; ++i) {
      const int d = std::abs(n.px[i] - n2.px[i]);
      // Each byte is set to the older value moved toward the new one by step. With d = 8 alone in
      // its group, f = 8 x 1872 = 14976 and step = 8 x 14976 / 65536 = 1, so 108 over 100 becomes
      // 101.
      long long step = d * f / 65536;
      if (d > 0 && step < 1) step = 1;
      // A step of d puts the byte back at its new value.
      if (f == 65535) step = d;
      const int older = n2.px[i];
      n.px[i] = static_cast<uint8_t>(std::clamp<long long>(n.px[i] <= older ? older - step : older + step, 0, 255));
    }
  }
}

// Even output rows come from top and odd rows from bottom, each from source line y/2.
inline Lines Weave(const Lines &top, const Lines &bottom) {
  Lines out(top.w, 2 * top.h);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x)
      for (int b = 0; b < 2; ++b) out.At(x, y, b) = (y % 2 == 0 ? top : bottom).At(x, y / 2, b);
  return out;
}

// The computed pixel of N line n between P lines a and b.
inline void ComputedLine(const Lines &N, const Lines &P, const Lines &N2, const Lines &P2, int n, int a, int b,
                         Lines &out, int row) {
  // The difference is halved before squaring. A difference of 25 gives 144 and is not over 150; 26
  // gives 169 and is.
  auto sq = [](int d) { return (d >> 1) * (d >> 1); };
  for (int x = 0; x < N.w; ++x) {
    const int v = N.Luma(x, n), pa = P.Luma(x, a), pb = P.Luma(x, b);
    // comb: the new line differs strongly from both lines of the other field above and below it.
    // moved: luma changed against two fields back at any of the three places, which needs a halved
    // difference of at least 9 (81 > 75).
    const bool comb = sq(pa - v) > 150 && sq(pb - v) > 150;
    const bool moved = sq(v - N2.Luma(x, n)) > 75 || sq(pa - P2.Luma(x, a)) > 75 || sq(pb - P2.Luma(x, b)) > 75;
    for (int byte = 0; byte < 2; ++byte)
      out.At(x, row, byte) = comb && moved ? static_cast<uint8_t>((P.At(x, a, byte) >> 1) + (P.At(x, b, byte) >> 1))
                                           : N.At(x, n, byte);
  }
}

inline void CopyLine(const Lines &from, int line, Lines &out, int row) {
  for (int x = 0; x < from.w; ++x) out.At(x, row, 0) = from.At(x, line, 0), out.At(x, row, 1) = from.At(x, line, 1);
}

// Lines of P are always copied as they are, and each N line between two P lines is computed. For
// nTop with fh = 3 the rows are N0, P0, c(N1; P0, P1), P1, c(N2; P1, P2), P2.
inline Lines Adaptive(const Lines &N, bool nTop, const Lines &P, const Lines &N2, const Lines &P2) {
  const int fh = N.h;
  Lines out(N.w, 2 * fh);
  if (nTop) {
    CopyLine(N, 0, out, 0);
    CopyLine(P, 0, out, 1);
    for (int k = 0; k <= fh - 2; ++k) {
      ComputedLine(N, P, N2, P2, k + 1, k, k + 1, out, 2 * k + 2);
      CopyLine(P, k + 1, out, 2 * k + 3);
    }
  } else {
    // N is the bottom field, so its last line has no P line below it and is copied unchecked.
    CopyLine(P, 0, out, 0);
    for (int k = 0; k <= fh - 2; ++k) {
      ComputedLine(N, P, N2, P2, k, k, k + 1, out, 2 * k + 1);
      CopyLine(P, k + 1, out, 2 * k + 2);
    }
    CopyLine(N, fh - 1, out, 2 * fh - 1);
  }
  return out;
}

// Bilinear in 1/256 steps: rows, then luma on the pixel grid, U and V on the grid of pairs;
// across first, then down, each rounded.
inline Lines Scale(const Lines &in, int W, int H) {
  Lines out(W, H);
  // Source position in 1/256 steps, mapping the first and last targets onto the first and last
  // sources. From 3 rows to 5, i = 1 gives 1 x 2 x 256 / 4 = 128: row 0 with f = 128. A single
  // target maps to 0.
  auto position = [](int i, int from, int to) { return to > 1 ? static_cast<long long>(i) * (from - 1) * 256 / (to - 1) : 0LL; };
  // Rounds to the nearest value: (a(256-f) + bf + 128) >> 8.
  auto mix = [](int a, int b, int f) { return std::clamp((a * (256 - f) + b * f + 128) >> 8, 0, 255); };
  for (int i = 0; i < H; ++i) {
    const long long py = position(i, in.h, H);
    // y1 is clamped to the last row, so the bottom row blends with itself.
    const int y0 = static_cast<int>(py >> 8), y1 = std::min(y0 + 1, in.h - 1), fy = static_cast<int>(py & 255);
    for (int j = 0; j < W; ++j) {
      const long long px = position(j, in.w, W);
      const int x0 = static_cast<int>(px >> 8), x1 = std::min(x0 + 1, in.w - 1), fx = static_cast<int>(px & 255);
      const int upper = mix(in.Luma(x0, y0), in.Luma(x1, y0), fx), lower = mix(in.Luma(x0, y1), in.Luma(x1, y1), fx);
      out.At(j, i, 0) = static_cast<uint8_t>(mix(upper, lower, fy));
      // The chroma byte of pixel j: U of pair j/2 for even j, V for odd j.
      const long long pc = position(j / 2, in.w / 2, W / 2);
      const int c0 = static_cast<int>(pc >> 8), c1 = std::min(c0 + 1, in.w / 2 - 1), fc = static_cast<int>(pc & 255);
      const int kind = j % 2;
      // kind picks U (byte 1 of the pair's even pixel) or V (of the odd pixel).
      auto chroma = [&](int pair, int row) { return in.At(2 * pair + kind, row, 1); };
      const int cu = mix(chroma(c0, y0), chroma(c1, y0), fc), cl = mix(chroma(c0, y1), chroma(c1, y1), fc);
      out.At(j, i, 1) = static_cast<uint8_t>(mix(cu, cl, fy));
    }
  }
  return out;
}

struct Output {
  // -1 means the history holds too few fields and no picture is made.
  int result = -1;
  Lines picture;  // when result is 0
};

// The whole filter of one channel.
class Filter {
 public:
  Output Step(const uint8_t *raw, int w, int doubledHeight, bool deinterlace, int level, bool yuy2, bool fullSize) {
    // The first call also clears, because w_ and h_ start at -1.
    if (w != w_ || doubledHeight != h_) {
      history_.clear();
      w_ = w, h_ = doubledHeight;
    }
    const int fh = doubledHeight / 2;
    int parity;
    if (deinterlace) {
      // Bit 0 of the first raw byte marks a bottom field (2); otherwise the field is top (1).
      parity = (raw[0] & 1) ? 2 : 1;
    } else {
      // Without de-interlacing no marker is read and the parity is the opposite of last_.
      parity = last_ == 1 ? 2 : 1;
      last_ = parity;
    }
    Lines field(w, fh);
    if (yuy2)
      std::copy(raw, raw + field.px.size(), field.px.begin());
    else
      field = ConvertPacked(raw, w, fh);

    Output out;
    if (deinterlace) {
      // mode_ -1 means de-interlacing has not started yet. It then starts woven (3) with both
      // counters at zero.
      if (mode_ == -1) mode_ = 3, still_ = low_ = 0;
      // The current field joins the history only below, so the picture is made from the four
      // fields before it.
      if (history_.size() >= 4) out = Deinterlace(level);
    } else if (history_.size() >= 4) {
      // The previous field is shown, noise-reduced against history_[2].
      Reduce(level);
      last_ = history_[0].parity;
      out.result = 0;
      out.picture = history_[0].lines;
    }
    if (out.result == 0 && fullSize) {
      // Width is doubled below 704, then becomes 960 if that fits and 1280 otherwise. Height is
      // 720 for 1280 wide, else doubled below 480. For example, 352x288 becomes 960x576 and
      // 640x360 becomes 1280x720. 960x576 and 960x480 stay unscaled.
      int W = (out.picture.w < 704 ? 2 * out.picture.w : out.picture.w) <= 960 ? 960 : 1280;
      int H = W == 1280 ? 720 : (out.picture.h < 480 ? 2 * out.picture.h : out.picture.h);
      if (!(out.picture.w == 960 && (out.picture.h == 576 || out.picture.h == 480))) out.picture = Scale(out.picture, W, H);
    }
    history_.push_front({field, parity});
    // The history is held to at most five fields, newest first.
    if (history_.size() > 5) history_.pop_back();
    return out;
  }
  int mode() const { return mode_; }

 private:
  struct Entry {
    Lines lines;
    int parity;
  };
  void Reduce(int level) {
    // Levels other than 1 and 2 leave the field unchanged. strength_ keeps its last value.
    if (level == 1) strength_ = 35;
    else if (level == 2) strength_ = 85;
    else return;
    NoiseReduction(history_[0].lines, history_[2].lines, strength_);
  }
  Output Deinterlace(int level) {
    Entry &N = history_[0];
    const Entry &P = history_[1], &N2 = history_[2], &P2 = history_[3];
    // Motion is measured before noise reduction changes N.
    const int m = Motion(N.lines, N2.lines);
    Reduce(level);
    // Under 15 counts as still, and 100 still measures in a row switch to weaving. From 15 to 899
    // resets the still count and leaves weaving. 900 and over resets both counts.
    if (m < 15) {
      ++still_, ++low_;
      if (mode_ != 3 && still_ >= 100) mode_ = 3;
      else if (mode_ == 2 && low_ >= 4) mode_ = 2;
    } else if (m < 900) {
      ++low_, still_ = 0;
      if ((mode_ == 2 && low_ >= 4) || mode_ == 3) mode_ = 2, low_ = 0;
    } else {
      still_ = low_ = 0, mode_ = 2;
    }
    Output out;
    // A repeated parity gives -2 with no picture, and last_ is left as it was. The counters above
    // have already moved and N has already been noise-reduced.
    if (N.parity == last_) {
      out.result = -2;
      return out;
    }
    last_ = N.parity;
    out.result = 0;
    if (mode_ == 3)
      out.picture = N.parity == 1 ? Weave(N.lines, P.lines) : Weave(P.lines, N.lines);
    else
      out.picture = Adaptive(N.lines, N.parity == 1, P.lines, N2.lines, P2.lines);
    return out;
  }

  std::deque<Entry> history_;  // newest first
  int w_ = -1, h_ = -1;
  // With last_ at 1, a first de-interlaced output whose newest field is top gives -2.
  int last_ = 1;
  int strength_ = 85;
  int mode_ = -1, still_ = 0, low_ = 0;
};

}  // namespace vexohw::reference
