// The time and the channel text stamped on a CIF channel's pictures, as frame completion stamps
// them at 25 pictures a second (clear, the time text, the channel text), on one core: the
// library's text surface, which replays a repeated picture's stamps, against the same texts cleared,
// drawn and scanned on every picture.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "osd_surface.h"
#include "osd_typeface.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPicturesPerSecond = 25;
constexpr int kChannels = 16;
// Where frame completion puts the texts on a CIF picture, in the fonts of a channel's surface.
constexpr int kTimeX = 180, kTimeY = 255;
constexpr int kTextX = 10, kTextY = 10;
constexpr vexohw::OsdFontStyle kTimeFont{18, 0, 0};
constexpr vexohw::OsdFontStyle kTextFont{18, 10, 0};
constexpr char kChannelText[] = "Channel 01 Gate";

std::string TimeText(int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-14 00:%02d:%02d", second / 60 % 60, second % 60);
  return text;
}

// The same texts without memory: each picture writes 0 over the rows drawn last time, draws both
// texts and scans their rectangles.
class SurfaceWithoutMemory {
 public:
  SurfaceWithoutMemory() : bytes_(static_cast<size_t>(kWidth) * kHeight * 3) {}
  void Clear() {
    if (top_ >= bottom_) return;
    const size_t row = static_cast<size_t>(kWidth) * 3;
    std::memset(bytes_.data() + static_cast<size_t>(kHeight - bottom_) * row, 0,
                static_cast<size_t>(bottom_ - top_) * row);
    top_ = bottom_ = 0;
  }
  void Draw(const vexohw::OsdTypeface &font, const char *text, int x, int y, uint8_t *picture) {
    const auto [rowsTop, rowsBottom] = font.DrawText({bytes_.data(), kWidth, kHeight}, text, x, y);
    if (rowsTop < rowsBottom) {
      top_ = top_ < bottom_ ? std::min(top_, rowsTop) : rowsTop;
      bottom_ = std::max(bottom_, rowsBottom);
    }
    vexohw::StampLitPixels(bytes_.data(), kWidth, kHeight, x, y, x + font.MeasureText(text), y + font.CellHeight(),
                           picture);
  }

 private:
  std::vector<uint8_t> bytes_;
  int top_ = 0, bottom_ = 0;
};

}  // namespace

VEXO_BENCH_LINE(OsdStamping, 34) {
  const int pictures = options.quick ? 1000 : 20000;
  bench::Table &t = report.Add(
      "Time and channel text on a 352 x 288 channel picture, as frame completion stamps them (one core)",
      {"surface", "time text changes", "us/picture", "ms CPU per channel-second", "16 channels, ms/s"});
  t.Note("anchor: the same texts on a surface without memory, cleared, drawn and scanned every picture");
  vexohw::OsdFontSet &fonts = vexohw::OsdFontSet::Process();
  if (!fonts.HasMainFace()) {
    t.Note("no font to draw with: the line did not run");
    return;
  }
  const vexohw::OsdTypeface &timeFont = fonts.Typeface(kTimeFont);
  const vexohw::OsdTypeface &textFont = fonts.Typeface(kTextFont);
  // The time texts of the run, made before timing.
  std::vector<std::string> times;
  for (int second = 0; second <= pictures; ++second) times.push_back(TimeText(second));
  std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 2, 0x10);
  std::vector<std::vector<uint8_t>> last;

  auto row = [&](const char *surface, const char *changes, auto stampPicture) {
    std::fill(picture.begin(), picture.end(), 0x10);
    const double start = bench::ThreadCpuSeconds();
    for (int i = 0; i < pictures; ++i) stampPicture(i);
    const double cpu = bench::ThreadCpuSeconds() - start;
    const double usPerPicture = cpu * 1e6 / pictures;
    const double msPerChannelSecond = usPerPicture * kPicturesPerSecond / 1000;
    t.Row({surface, changes, bench::Fixed(usPerPicture, 2), bench::Fixed(msPerChannelSecond, 3),
           bench::Fixed(msPerChannelSecond * kChannels, 2)});
    last.push_back(picture);
  };
  for (const int every : {kPicturesPerSecond, 1}) {
    const char *changes = every == 1 ? "every picture" : "once a second";
    vexohw::COsd osd;
    osd.ResizeTextSurface(kWidth, kHeight);
    row("the library's text surface (COsd)", changes, [&](int i) {
      osd.ClearTextSurface();
      osd.DrawTimeText(times[static_cast<size_t>(i / every)].c_str(), picture.data(), &timeFont, kTimeX, kTimeY);
      osd.DrawOsdText(kChannelText, picture.data(), &textFont, kTextX, kTextY);
    });
    SurfaceWithoutMemory plain;
    row("cleared, drawn and scanned every picture", changes, [&](int i) {
      plain.Clear();
      plain.Draw(timeFont, times[static_cast<size_t>(i / every)].c_str(), kTimeX, kTimeY, picture.data());
      plain.Draw(textFont, kChannelText, kTextX, kTextY, picture.data());
    });
  }
  // Both ways stamp the same pixels (the pictures only gain white, so the last ones compare).
  if (last[0] != last[1] || last[2] != last[3]) t.Note("the two ways stamped different pictures: a fault");
  t.Note(std::to_string(pictures) + " pictures a row; 25 pictures make a channel-second");
}
