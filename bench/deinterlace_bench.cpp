// De-interlacing a 704 x 576 picture (fields of 704 x 288) on one core: the library's filter
// stage in each of its modes, fed as frame completion feeds it, against ffmpeg's yadif and bwdif
// de-interlacers on the same pictures (single-threaded; their figure includes reading raw video).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "capture_services.h"
#include "deinterlace_filters.h"
#include "video_hardware_driver.h"

namespace {

constexpr int kWidth = 704;
constexpr int kFieldLines = 288;

// A field of the moving test sequence: a gradient, a block moving 8 pixels a picture, and a
// little noise; in YUY2 or in the device's 12-bit line format. Still sequences repeat picture 0.
std::vector<uint8_t> Field(int picture, bool yuy2) {
  const size_t line = yuy2 ? kWidth * 2 : kWidth * 3 / 2;
  std::vector<uint8_t> raw(line * kFieldLines);
  uint32_t noise = 12345u + static_cast<uint32_t>(picture) * 7919u;
  const int blockX = (picture * 8) % (kWidth - 96);
  for (int y = 0; y < kFieldLines; ++y)
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const bool block = x >= blockX && x < blockX + 96 && y >= 96 && y < 192;
      const uint8_t luma = block ? 230 : static_cast<uint8_t>(40 + x * 120 / kWidth + (noise >> 29));
      if (yuy2) {
        raw[y * line + 2 * x] = luma;
        raw[y * line + 2 * x + 1] = x % 2 ? 150 : 110;
      } else {
        const int group = x / 8, k = x % 8;
        raw[y * line + group * 12 + (k < 4 ? k : k + 4)] = luma;
        raw[y * line + group * 12 + 4 + k / 2] = y % 2 ? 150 : 110;
      }
    }
  raw[0] = static_cast<uint8_t>((raw[0] & 0xFE) | (picture & 1));  // the field's parity marker
  return raw;
}

struct Mode {
  const char *name;
  bool deinterlace;
  bool still;
  int level;
  bool fullSize;
  bool yuy2;
};

}  // namespace

VEXO_BENCH_LINE(Deinterlace, 45) {
  const int pictures = options.quick ? 40 : 400;
  const int distinct = 16;  // input fields cycled through
  bench::Table &t = report.Add("De-interlacing a 704 x 576 picture (fields of 704 x 288), one core",
                               {"stage", "ms/picture", "pictures/s"});
  t.Note("anchor: ffmpeg's own de-interlacing filters on the same picture, one thread");
  const Mode modes[] = {
      {"field as it is (YUY2 field)", false, false, 0, false, true},
      {"field from the 12-bit line format", false, false, 0, false, false},
      {"field, noise reduction 2", false, false, 2, false, true},
      {"field scaled to 960 x 576", false, false, 0, true, true},
      {"woven (still fields)", true, true, 0, false, true},
      {"adaptive (moving fields)", true, false, 0, false, true},
      {"adaptive, noise reduction 1", true, false, 1, false, true},
      {"adaptive, noise reduction 2", true, false, 2, false, true},
      {"adaptive, 12-bit fields, scaled to 960 x 576", true, false, 0, true, false},
  };
  std::vector<std::vector<uint8_t>> yuy2, packed;
  for (int i = 0; i < distinct; ++i) yuy2.push_back(Field(i, true)), packed.push_back(Field(i, false));
  // One output buffer serves every mode and every picture; its full size is passed as outputBytes
  // so the stage knows how much room it has, whichever of the normal or 960 x 576 outputs a mode
  // writes.
  std::vector<uint8_t> output(2'765'055);
  vexohw::CVideoHardwareDriver device{nullptr, 0};
  for (const Mode &m : modes) {
    // A new stage is built for each mode, so field history starts empty for every mode and is
    // released at the end of the same iteration.
    vexohw::DeinterlaceFilters stage;
    auto run = [&](int i) {
      // Still sequences repeat the content with the parity still alternating.
      const int index = m.still ? (i & 1) : i % distinct;
      const std::vector<uint8_t> &raw = (m.yuy2 ? yuy2 : packed)[static_cast<size_t>(index)];
      vexohw::FilterJob job;
      job.raw = raw.data();
      job.rawBytes = raw.size();
      job.output = output.data();
      job.outputBytes = output.size();
      job.width = kWidth;
      job.height = 2 * kFieldLines;
      job.deinterlace = m.deinterlace;
      job.filterLevel = m.level;
      // filterMode picks the input layout: 1 for YUY2 fields, 0 for the 12-bit line format.
      job.filterMode = m.yuy2 ? 1 : 0;
      job.fullSize = m.fullSize;
      return stage.FilterPicture(device, 0, job);
    };
    // Eight unmeasured pictures come first, so the timed loop starts with the stage's history
    // filled and its buffers already made.
    for (int i = 0; i < 8; ++i) run(i);  // history full, buffers made
    int written = 0;
    const double start = bench::ThreadCpuSeconds();
    // FilterPicture returning 0 counts as a picture written; any shortfall from `pictures` marks
    // the row's name.
    for (int i = 8; i < 8 + pictures; ++i) written += run(i) == 0;
    const double seconds = bench::ThreadCpuSeconds() - start;
    // Per-picture CPU time, e.g. 0.8 s over 400 pictures gives 2 ms a picture and 500 pictures a
    // second.
    const double perPicture = seconds / pictures;
    t.Row({m.name + std::string(written == pictures ? "" : " (some pictures gave no output)"),
           bench::Fixed(perPicture * 1000.0, 3), bench::Fixed(1.0 / perPicture, 0)});
    stage.ReleaseFilters(device);
  }

  // ffmpeg's de-interlacers on the same moving YUY2 fields, woven into frames.
  if (!bench::HaveProgram("ffmpeg")) {
    t.Note("ffmpeg not found: no comparison");
    return;
  }
  // The raw input written here goes in the work folder and is removed once both filters have run.
  const std::string input = options.workFolder + "/deinterlace_in.yuv";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    const size_t line = kWidth * 2;
    std::vector<uint8_t> frame(line * 2 * kFieldLines);
    for (int i = 0; i < pictures; ++i) {
      // Frame i weaves fields 2i and 2i + 1 modulo 16, e.g. frame 9 takes field 2 as its even
      // lines and field 3 as its odd lines.
      const auto &top = yuy2[static_cast<size_t>((2 * i) % distinct)];
      const auto &bottom = yuy2[static_cast<size_t>((2 * i + 1) % distinct)];
      for (int y = 0; y < kFieldLines; ++y) {
        std::copy_n(top.begin() + y * line, line, frame.begin() + (2 * y) * line);
        std::copy_n(bottom.begin() + y * line, line, frame.begin() + (2 * y + 1) * line);
      }
      file.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
  }
  const std::string read = "ffmpeg -v error -threads 1 -f rawvideo -pix_fmt yuyv422 -s 704x576 -i '" + input + "'";
  // The baseline only reads and discards the same frames, so its CPU is what each filter run
  // spends besides de-interlacing.
  const bench::CommandResult baseline = bench::RunCommand(read + " -filter_threads 1 -f null -");
  for (const char *filter : {"yadif", "bwdif"}) {
    const bench::CommandResult r = bench::RunCommand(read + " -filter_threads 1 -vf " + filter + " -f null -");
    if (r.status != 0) {
      t.Note(std::string("ffmpeg ") + filter + " failed: " + r.output.substr(0, 200));
      continue;
    }
    // Subtracting the baseline leaves the filter's own cost; it is clamped at zero so timing noise
    // cannot produce a negative figure.
    const double perPicture = std::max(0.0, r.cpuSeconds - baseline.cpuSeconds) / pictures;
    t.Row({std::string("ffmpeg ") + filter + " (reading the input subtracted)", bench::Fixed(perPicture * 1000.0, 3),
           perPicture > 0 ? bench::Fixed(1.0 / perPicture, 0) : "-"});
  }
  std::remove(input.c_str());
}
