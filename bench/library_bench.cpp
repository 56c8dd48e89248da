// The whole library on the simulator at real time: capture_host (the C host beside this program)
// opens every channel with the main, sub and QCIF streams consumed, de-interlaced at full size
// (D1, 704 x 576), and reports CPU time (getrusage), the frames delivered, and resident and virtual
// memory (/proc/self/status) of its process. The simulator runs inside that process; its own share is
// the "simulator producing the stream" row of the stream table.
#include <unistd.h>

#include <algorithm>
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
       "dropped: no capture buffer", "dropped: main encoder behind", "resident MB per channel", "peak MB per channel",
       "virtual MB per channel"});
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
      t.Row({std::to_string(s.channels), "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"});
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
           delivered("qcif", 6.25), text("window_dropped_captured"), text("window_dropped_main"),
           bench::Fixed(Number(values, "rss_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "hwm_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "vsize_kb") / 1024 / channels, 1)});
    if (Number(values, "bad_headers") > 0) t.Note(std::to_string(s.channels) + " channels: frames with a wrong header");
    if (Number(values, "channels_with_signal") < channels)
      t.Note(std::to_string(s.channels) + " channels: only " + text("channels_with_signal") +
             " reported a signal; the others delivered no-signal pictures");
  }
  t.Note("expected frames: 25 pictures per second per channel on the main stream, every 4th on the sub and QCIF "
         "streams, over the measured window; dropped: what the library counted (GetDroppedPictures) over the window, "
         "whole pictures that found no free capture buffer and main-stream pictures its encoder was too far behind "
         "to take; main frames missing beyond those two never reached the library (the simulated device's queue "
         "was full because the reading thread did not keep up, or its producer fell behind real time)");
  t.Note("goals: 36 channels within 2 cores (about 55 ms of CPU per channel-second) with no frame dropped; "
         "under 30 MB resident per channel");
}

// The whole library against ffmpeg doing the same work from the same pictures: capture_host on 16
// simulated channels de-interlaced at full size (its CPU from getrusage of itself over the
// measured window), and ffmpeg (one thread) given channel 0's captured pictures as the library
// had them (brought back to 704 x 576), de-interlacing (yadif), scaling to the library's picture
// sizes (bilinear as the library's scaler; the QCIF picture by dropping every other pixel and line,
// as the library halves it) and encoding the three MPEG-4 streams at the library's rates, bit rates and
// key-frame intervals (its CPU from wait4 of that child). Both as CPU ms per channel-second.
VEXO_BENCH_LINE(LibraryVsFfmpeg, 31) {
  const int seconds = options.quick ? 3 : 10;
  const int warmup = options.quick ? 2 : 3;
  const int pictures = options.quick ? 50 : 250;
  bench::Table &t = report.Add(
      "Whole library against ffmpeg doing the same de-interlace, scale and three encodes (16 channels, " +
          std::to_string(seconds) + " s measured after " + std::to_string(warmup) + " s; ffmpeg: " +
          std::to_string(pictures) + " captured pictures of one channel)",
      {"what", "CPU ms per channel-second", "vs ffmpeg mpeg4", "vs ffmpeg libxvid", "main pictures encoded"});
  const std::string host = options.programFolder + "/capture_host";
  if (access(host.c_str(), X_OK) != 0 || !bench::HaveProgram("ffmpeg")) {
    t.Note("capture_host is not built beside the benchmark, or ffmpeg is not installed");
    return;
  }
  const std::string run = "cd '" + options.programFolder + "' && VEXO_USBFLIB=libdevsim.so ";
  // The pictures: channel 0's captured pictures after the warm-up. The library hands them out
  // de-interlaced and scaled, so they are brought back to the 704 x 576 frame the library weaves
  // from two fields (once, not measured): the same content for ffmpeg to de-interlace and scale.
  const std::string captured = options.workFolder + "/captured.yuy2";
  const std::string raw = options.workFolder + "/frames.yuy2";
  const auto dumped = bench::RunCommand(run + "VEXO_DEVSIM=1x8 ./capture_host --d1 --seconds " +
                                        std::to_string(pictures / 25 + 3) + " --warmup 2 --dump '" + captured +
                                        "' --dump-count " + std::to_string(pictures) + " 2>&1");
  const auto dump = bench::KeyValues(dumped.output);
  const auto framed = bench::RunCommand(
      "ffmpeg -hide_banner -nostdin -y -f rawvideo -pix_fmt yuyv422 -s " +
      (dump.count("dump_size") ? dump.at("dump_size") : std::string("0x0")) + " -i '" + captured +
      "' -vf scale=704:576:flags=bilinear -f rawvideo -pix_fmt yuyv422 '" + raw + "' 2>&1");
  if (Number(dump, "dump_pictures") < pictures || framed.status != 0) {
    t.Note("capture_host gave too few pictures: " + dumped.output.substr(0, 200) + framed.output.substr(0, 200));
    return;
  }
  auto text = [](const std::map<std::string, std::string> &values, const char *key) {
    auto it = values.find(key);
    return it == values.end() ? std::string("?") : it->second;
  };
  auto scaled = [](std::string size, const char *flags) {
    std::replace(size.begin(), size.end(), 'x', ':');
    return "scale=" + size + ":flags=" + flags;
  };

  const auto library = bench::RunCommand(run + "VEXO_DEVSIM=2x8 ./capture_host --d1 --seconds " +
                                         std::to_string(seconds) + " --warmup " + std::to_string(warmup) + " 2>&1");
  const auto values = bench::KeyValues(library.output);
  const double ours = Number(values, "cpu_ms_per_channel_second");
  if (Number(values, "channels") != 16 || ours <= 0) {
    t.Note("capture_host did not measure 16 channels: " + library.output.substr(0, 200));
    return;
  }
  const double simulator = bench::SimulatorCpuMsPerChannelSecond(options.quick ? 1 : 4);
  // A library that could not keep up encoded fewer pictures than ffmpeg was given per second.
  const double expected = 16 * 25 * Number(values, "window_seconds");
  const double share = expected > 0 ? Number(values, "main_window_frames") / expected : 0;
  const std::string delivered = bench::Fixed(100 * share, 1) + "%";

  // Main every picture, sub and QCIF every 4th, each encoder told 25 pictures per second as the
  // library's are; the main stream's key frame every 50, the others every 6; 2 Mbit/s each
  // (quality 12, the library's default).
  const std::string every4th = "select='not(mod(n\\,4))',setpts=N/25/TB";
  const std::string graph = "[0:v]yadif=0," + scaled(text(values, "main_size"), "bilinear") +
                            ",format=yuv420p,split=3[m][s0][q0];[s0]" + every4th + "," +
                            scaled(text(values, "sub_size"), "bilinear") + "[s];[q0]" + every4th + "," +
                            scaled(text(values, "qcif_size"), "neighbor") + "[q]";
  auto ffmpeg = [&](const std::string &codec) {
    std::string command = "ffmpeg -hide_banner -nostdin -y -threads 1 -filter_threads 1 -filter_complex_threads 1 "
                          "-f rawvideo -pix_fmt yuyv422 -s 704x576 -r 25 -i '" + raw +
                          "' -filter_complex \"" + graph + "\"";
    for (const auto &[pad, keys] : {std::pair{"m", 50}, std::pair{"s", 6}, std::pair{"q", 6}})
      command += std::string(" -map '[") + pad + "]' -c:v " + codec + " -b:v 2097152 -g " + std::to_string(keys) +
                 " -bf 0 -threads 1 -r 25 -f m4v '" + options.workFolder + "/" + pad + "_" + codec + ".m4v'";
    return bench::RunCommand(command + " 2>&1");
  };
  const double channelSeconds = pictures / 25.0;
  const auto mpeg4 = ffmpeg("mpeg4");
  const auto libxvid = ffmpeg("libxvid");
  const double mpeg4Ms = mpeg4.status == 0 ? mpeg4.cpuSeconds * 1000 / channelSeconds : 0;
  const double libxvidMs = libxvid.status == 0 ? libxvid.cpuSeconds * 1000 / channelSeconds : 0;
  auto ratio = [](double a, double b) { return b > 0 ? bench::Fixed(a / b, 2) + "x" : std::string("-"); };
  t.Row({"library (capture_host, simulator included)", bench::Fixed(ours, 1), ratio(ours, mpeg4Ms),
         ratio(ours, libxvidMs), delivered});
  if (simulator > 0)
    t.Row({"library without the simulator's own share", bench::Fixed(ours - simulator, 1),
           ratio(ours - simulator, mpeg4Ms), ratio(ours - simulator, libxvidMs), delivered});
  t.Row({"ffmpeg: yadif, scale, mpeg4 x 3", mpeg4.status == 0 ? bench::Fixed(mpeg4Ms, 1) : "-", "1.00x", "-", "100%"});
  t.Row({"ffmpeg: yadif, scale, libxvid x 3", libxvid.status == 0 ? bench::Fixed(libxvidMs, 1) : "-", "-", "1.00x",
         "100%"});
  if (mpeg4.status != 0) t.Note("ffmpeg mpeg4 did not run: " + mpeg4.output.substr(mpeg4.output.size() > 300 ? mpeg4.output.size() - 300 : 0));
  if (libxvid.status != 0) t.Note("ffmpeg libxvid did not run: " + libxvid.output.substr(libxvid.output.size() > 300 ? libxvid.output.size() - 300 : 0));
  t.Note("pictures: channel 0's, captured at " + text(dump, "dump_size") + ", given to ffmpeg as 704x576 frames; main " + text(values, "main_size") + " every picture, sub " +
         text(values, "sub_size") + " and QCIF " + text(values, "qcif_size") + " every 4th; 2 Mbit/s each, key frames every 50 (main) and 6");
  t.Note("the library's CPU is capture_host's own (getrusage of itself over the window), the simulator producing "
         "the USB stream included (" + bench::Fixed(simulator, 1) + " ms per channel-second, measured alone); "
         "ffmpeg's is its whole process from wait4 (start-up and reading its file included)");
  if (share < 0.99)
    t.Note("the library encoded fewer main pictures than it was sent (the machine did not keep up at real time): "
           "its figure is not comparable with ffmpeg's, which encoded every picture");
  t.Note("goal: the library within 1.1x of ffmpeg doing the same work");
}
