// The whole library on the simulator at real time: capture_host (the C host beside this program)
// opens every channel with the main, sub and QCIF streams consumed, de-interlaced at full size
// (D1, 704 x 576), and reports CPU time (getrusage), the frames delivered, and resident and virtual
// memory (/proc/self/status) of its process. The simulator runs inside that process; its own share is
// the "simulator producing the stream" row of the stream table.
#include <unistd.h>

#include <cstdlib>

#include "bench.h"

namespace {

struct Setup {
  int channels;
  const char *devices;  // VEXO_DEVSIM
};

double Number(const std::map<std::string, std::string> &values, const std::string &key) {
  auto it = values.find(key);
  return it == values.end() ? 0 : std::atof(it->second.c_str());
}

}  // namespace

VEXO_BENCH_LINE(WholeLibrary, 30) {
  const int seconds = options.quick ? 3 : 10;
  const int warmup = options.quick ? 2 : 3;
  bench::Table &t = report.Add(
      "Whole library on the simulator at real time (de-interlaced at full size: main 25/s, sub and QCIF, audio; " +
          std::to_string(seconds) +
          " s measured after " + std::to_string(warmup) + " s)",
      {"channels", "main / QCIF picture", "CPU ms per channel-second", "cores busy", "main frames", "sub frames", "QCIF frames",
       "resident MB per channel", "peak MB per channel", "virtual MB per channel"});
  const std::string host = options.programFolder + "/capture_host";
  if (access(host.c_str(), X_OK) != 0) {
    t.Note("capture_host is not built beside the benchmark");
    return;
  }
  for (const Setup &s : {Setup{16, "2x8"}, Setup{36, "4x8,1x4@46"}}) {
    const auto run = bench::RunCommand("cd '" + options.programFolder + "' && VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM='" +
                                       s.devices + "' ./capture_host --d1 --seconds " + std::to_string(seconds) +
                                       " --warmup " + std::to_string(warmup) + " 2>&1");
    const auto values = bench::KeyValues(run.output);
    const int channels = static_cast<int>(Number(values, "channels"));
    if (channels != s.channels) {
      t.Row({std::to_string(s.channels), "-", "-", "-", "-", "-", "-", "-", "-", "-"});
      t.Note(std::to_string(s.channels) + " channels: the host found " + std::to_string(channels) + ": " +
             run.output.substr(0, 200));
      continue;
    }
    const double window = Number(values, "window_seconds");
    auto delivered = [&](const char *stream, double perSecond) {
      const double expected = channels * perSecond * window;
      const double got = Number(values, std::string(stream) + "_window_frames");
      return bench::Fixed(got, 0) + " of " + bench::Fixed(expected, 0) + " (" + bench::Fixed(100 * got / expected, 1) +
             "%)";
    };
    auto text = [&](const char *key) { return values.count(key) ? values.at(key) : std::string("?"); };
    t.Row({std::to_string(channels), text("main_size") + " / " + text("qcif_size"),
           bench::Fixed(Number(values, "cpu_ms_per_channel_second"), 1),
           bench::Fixed(Number(values, "cpu_seconds") / window, 2), delivered("main", 25), delivered("sub", 6.25),
           delivered("qcif", 6.25), bench::Fixed(Number(values, "rss_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "hwm_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "vsize_kb") / 1024 / channels, 1)});
    if (Number(values, "bad_headers") > 0) t.Note(std::to_string(s.channels) + " channels: frames with a wrong header");
    if (Number(values, "channels_with_signal") < channels)
      t.Note(std::to_string(s.channels) + " channels: only " + text("channels_with_signal") +
             " reported a signal; the others delivered no-signal pictures");
  }
  t.Note("expected frames: 25 pictures per second per channel on the main stream, every 4th on the sub and QCIF "
         "streams, over the measured window");
  t.Note("goals: 36 channels within 2 cores (about 55 ms of CPU per channel-second) with no frame dropped; "
         "under 30 MB resident per channel");
}
