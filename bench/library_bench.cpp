// The whole library on the simulator at real time: capture_host (the C host beside this program)
// opens every channel with the main, sub and QCIF streams consumed, de-interlaced at full size
// (D1, 704 x 576: the device sends both fields of every frame, and each field gives a picture, 50
// a second), and reports CPU time (getrusage), the frames delivered, and resident and virtual
// memory (/proc/self/status) of its process. The simulator runs inside that process; its own share is
// twice the "simulator producing the stream" row of the stream table (which makes one field a
// frame).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "bench.h"

namespace {

struct Setup {
  int channels;
  const char *devices;  // VEXO_DEVSIM
};

// A de-interlaced channel of a 25-frame camera: the device sends both fields of every frame and
// the library makes a picture of each field.
constexpr int kMainPerSecond = 50;

double Number(const std::map<std::string, std::string> &values, const std::string &key) {
  auto it = values.find(key);
  return it == values.end() ? 0 : std::atof(it->second.c_str());
}

}  // namespace

VEXO_BENCH_LINE(WholeLibrary, 30) {
  const int seconds = options.quick ? 3 : 10;
  const int warmup = options.quick ? 2 : 3;
  bench::Table &t = report.Add(
      "Whole library on the simulator at real time (de-interlaced at full size: main 50/s, sub and QCIF, audio; " +
          std::to_string(seconds) +
          " s measured after " + std::to_string(warmup) + " s)",
      {"channels", "main / QCIF picture", "CPU ms per channel-second", "cores busy", "main frames", "sub frames", "QCIF frames",
       "dropped: no capture buffer", "dropped: main encoder behind", "resident MB per channel", "peak MB per channel",
       "virtual MB per channel"});
  t.Note("anchor: the expected frames (50 pictures a second per channel on the main stream) and the goals below");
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
           bench::Fixed(Number(values, "cpu_seconds") / window, 2), delivered("main", kMainPerSecond),
           delivered("sub", kMainPerSecond / 4.0), delivered("qcif", kMainPerSecond / 4.0), text("window_dropped_captured"), text("window_dropped_main"),
           bench::Fixed(Number(values, "rss_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "hwm_kb") / 1024 / channels, 1),
           bench::Fixed(Number(values, "vsize_kb") / 1024 / channels, 1)});
    if (Number(values, "bad_headers") > 0) t.Note(std::to_string(s.channels) + " channels: frames with a wrong header");
    if (Number(values, "channels_with_signal") < channels)
      t.Note(std::to_string(s.channels) + " channels: only " + text("channels_with_signal") +
             " reported a signal; the others delivered no-signal pictures");
  }
  t.Note("expected frames: 50 pictures per second per channel on the main stream (one per field), every 4th on the sub and QCIF "
         "streams, over the measured window; dropped: what the library counted (GetDroppedPictures) over the window, "
         "whole pictures that found no free capture buffer and main-stream pictures its encoder was too far behind "
         "to take; main frames missing beyond those two never reached the library (the simulated device's queue "
         "was full because the reading thread did not keep up, or its producer fell behind real time)");
  t.Note("goals: no picture dropped at 36 channels; under 30 MB resident per channel");
}

// The whole library against ffmpeg doing the same work on the same pictures, both timed over a
// steady stretch. capture_host runs the 8 simulated channels of one device de-interlaced at full
// size (the most two cores carry at real time); its CPU is getrusage of itself over the measured
// window, after its start-up and warm-up. Per channel the library takes the device's 352 x 288
// fields, 50 a second, and makes a picture of each: the field woven or blended with the one
// before into a 352 x 576 frame, scaled to its full-size picture (bilinear), encoded as the main
// stream and, every 4th picture, as the sub stream (same size) and the QCIF stream (the picture
// halved by dropping every other pixel and line). ffmpeg (one thread) is given channel 0's
// captured pictures brought back to that 352 x 576 frame, 25 a second, and runs the same stages:
// yadif a picture per field, one bilinear scale to the full size, the three MPEG-4 encodes at the
// library's rates, bit rates and key-frame intervals.
//
// An ffmpeg process's CPU (wait4) includes its start-up and exit, which cost tens of milliseconds
// per channel-second over a few hundred pictures and which the library's window leaves out. So
// each ffmpeg is run twice in the same conditions, over many pictures and over a few, and its
// figure is the difference over the pictures between: what one more picture costs once it runs,
// as the library's window measures it. The anchor is 8 such processes side by side, one per
// channel, on the cores the library had; one lone process (the caches to itself) is shown beside
// it. All as CPU ms per channel-second.
VEXO_BENCH_LINE(LibraryVsFfmpeg, 31) {
  // capture_host's CPU per second runs about a quarter above its steady rate for its first 4 to
  // 5 s (start-up, the channels' first pictures), so its window starts after 8 s.
  const int seconds = options.quick ? 3 : 12;
  const int warmup = options.quick ? 2 : 8;
  const int captures = options.quick ? 50 : 250;    // pictures asked of the library
  const int pictures = options.quick ? 50 : 1000;   // each ffmpeg reads them in a loop up to this
  const int fewPictures = 10;  // the short run: start-up, the first pictures, exit
  const int turns = options.quick ? 1 : 5;
  // A lone process is a sample of a few seconds, so a burst of other work on the host weighs on it
  // far more than on 8 processes side by side over 20 s: each turn runs it this many times in a row.
  const int loneRuns = options.quick ? 1 : 4;
  constexpr int kChannels = 8;
  const std::string side = std::to_string(kChannels) + " ffmpeg side by side";
  bench::Table &t = report.Add(
      "Whole library against ffmpeg doing the same work: 352 x 576 woven frames de-interlaced a picture per field, "
      "scaled to full size, three encodes (" + std::to_string(kChannels) + " channels; the median of " +
          std::to_string(turns) + " interleaved turns: the library " + std::to_string(seconds) +
          " s measured after " + std::to_string(warmup) + " s of start-up and warm-up; each ffmpeg over " +
          std::to_string(pictures) + " frames less the same ffmpeg over " + std::to_string(fewPictures) +
          "; ratios the median of the turns' own)",
      {"what", "CPU ms per channel-second", "vs " + side, "vs one lone ffmpeg", "main pictures encoded"});
  const std::string host = options.programFolder + "/capture_host";
  if (access(host.c_str(), X_OK) != 0 || !bench::HaveProgram("ffmpeg")) {
    t.Note("capture_host is not built beside the benchmark, or ffmpeg is not installed");
    return;
  }
  const std::string run = "cd '" + options.programFolder + "' && VEXO_USBFLIB=libdevsim.so ";
  // One run of the library: CPU ms per 50 main pictures it encoded, as ffmpeg's figure is per 50
  // pictures it encoded (25 frames): at real time a channel-second; on a machine too busy to keep
  // up, the pictures that never reached the library are not counted on its side either.
  struct Library {
    double ms = 0;
    double share = 0;  // of the main pictures the device sent in the window
    std::map<std::string, std::string> values;
    std::string output;
  };
  auto runLibrary = [&] {
    Library l;
    l.output = bench::RunCommand(run + "VEXO_DEVSIM=1x8 ./capture_host --d1 --seconds " + std::to_string(seconds) +
                                 " --warmup " + std::to_string(warmup) + " 2>&1")
                   .output;
    l.values = bench::KeyValues(l.output);
    const double encodedChannelSeconds = Number(l.values, "main_window_frames") / kMainPerSecond;
    if (Number(l.values, "channels") != kChannels || encodedChannelSeconds <= 0) return l;
    l.ms = Number(l.values, "cpu_seconds") * 1000 / encodedChannelSeconds;
    const double expected = kChannels * kMainPerSecond * Number(l.values, "window_seconds");
    l.share = expected > 0 ? Number(l.values, "main_window_frames") / expected : 0;
    return l;
  };
  std::vector<Library> libraries{runLibrary()};
  const std::map<std::string, std::string> values = libraries[0].values;  // a copy: more turns come
  if (libraries[0].ms <= 0) {
    t.Note("capture_host did not measure " + std::to_string(kChannels) + " channels: " +
           libraries[0].output.substr(0, 200));
    return;
  }
  auto text = [](const std::map<std::string, std::string> &v, const char *key) {
    auto it = v.find(key);
    return it == v.end() ? std::string("?") : it->second;
  };
  // The pictures: channel 0's captured pictures after the warm-up, as the library hands them out
  // (de-interlaced, at full size), brought back once (not measured) to the 352 x 576 frame the
  // library weaves from two of the device's fields: the library's own input size and content.
  const std::string captured = options.workFolder + "/captured.yuy2";
  const std::string raw = options.workFolder + "/frames.yuy2";
  // Twice the time the pictures take, so a busy machine still delivers most of them.
  const auto dumped = bench::RunCommand(run + "VEXO_DEVSIM=1x8 ./capture_host --d1 --seconds " +
                                        std::to_string(captures * 2 / 25 + 3) + " --warmup 2 --dump '" + captured +
                                        "' --dump-count " + std::to_string(captures) + " 2>&1");
  const auto dump = bench::KeyValues(dumped.output);
  const int got = static_cast<int>(Number(dump, "dump_pictures"));
  const std::string woven = "352x576";
  const auto framed = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -f rawvideo -pix_fmt yuyv422 -s " +
                                        text(dump, "dump_size") + " -i '" + captured + "' -vf scale=" + woven +
                                        ":flags=bilinear -f rawvideo -pix_fmt yuyv422 '" + raw + "' 2>&1");
  if (got < std::min(captures, 50) || framed.status != 0 || text(dump, "dump_size") != text(values, "main_size")) {
    t.Note("capture_host gave too few pictures, or of another size than its main stream: " + dumped.output.substr(0, 200) +
           framed.output.substr(0, 200));
    return;
  }
  // A picture per field (yadif's field mode: 50 from 25 frames), one scale to the full-size
  // picture, split three ways: the main stream every picture, the sub stream every 4th at its size
  // (no scale when it is the full size, as the library's is), QCIF every 4th halved by dropping
  // pixels; each encoder told 25 pictures per second as the library's are, key frames every 50
  // (main) and 6, 2 Mbit/s each (quality 12, the library's default), no B-frames.
  auto size = [&](const char *key) {
    std::string value = text(values, key);
    std::replace(value.begin(), value.end(), 'x', ':');
    return value;
  };
  const std::string every4th = "select='not(mod(n\\,4))',setpts=N/25/TB";
  const std::string sub = size("sub_size") == size("main_size") ? "" : ",scale=" + size("sub_size") + ":flags=bilinear";
  const std::string graph = "[0:v]yadif=1,scale=" + size("main_size") +
                            ":flags=bilinear,format=yuv420p,setpts=N/25/TB,split=3[m][s0][q0];[s0]" + every4th + sub + "[s];[q0]" +
                            every4th + ",scale=" + size("qcif_size") + ":flags=neighbor[q]";
  // Both runs read the captured pictures in a loop, 25 frames a second, the long one up to
  // `pictures` frames, the short one the first few.
  auto ffmpeg = [&](const std::string &codec, int process, bool few) {
    std::string command = "ffmpeg -hide_banner -nostdin -y -threads 1 -filter_threads 1 -filter_complex_threads 1 "
                          "-f rawvideo -pix_fmt yuyv422 -s " + woven + " -r 25 -stream_loop -1 -t " +
                          bench::Fixed((few ? fewPictures : pictures) / 25.0, 2) + " -i '" + raw + "' -filter_complex \"" + graph + "\"";
    for (const auto &[pad, keys] : {std::pair{"m", 50}, std::pair{"s", 6}, std::pair{"q", 6}})
      command += std::string(" -map '[") + pad + "]' -c:v " + codec + " -b:v 2097152 -g " + std::to_string(keys) +
                 " -bf 0 -threads 1 -r 25 -f m4v '" + options.workFolder + "/" + pad + "_" + codec + "_" +
                 std::to_string(process) + ".m4v'";
    return command + " 2>&1";
  };
  // Mean CPU seconds of the processes, 0 when any failed (its output kept for a note).
  std::string failure;
  auto meanCpu = [&](const std::vector<bench::CommandResult> &results) {
    double sum = 0;
    for (const auto &r : results) {
      if (r.status != 0) {
        failure = r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
        return 0.0;
      }
      sum += r.cpuSeconds;
    }
    return results.empty() ? 0 : sum / static_cast<double>(results.size());
  };
  struct Ffmpeg {
    double wholeMs = 0;   // CPU ms per channel-second of the long run, start-up and exit included
    double shortCpu = 0;  // CPU seconds of the short run
    double steadyMs = 0;  // (long - short) per channel-second of the pictures between
  };
  // A lone process's start-up swings from run to run, so its short run is the mean of three; side
  // by side the short processes already give a mean. The long runs are repeated `runs` times in a
  // row and their mean taken.
  auto measure = [&](const std::string &codec, int processes, int runs) {
    std::vector<std::string> longRuns, shortRuns;
    for (int p = 0; p < processes; ++p) {
      longRuns.push_back(ffmpeg(codec, p, false));
      shortRuns.push_back(ffmpeg(codec, p, true));
    }
    double longCpu = 0;
    for (int repeat = 0; repeat < runs; ++repeat) {
      const double cpu = meanCpu(bench::RunCommandsTogether(longRuns));
      longCpu = cpu > 0 && longCpu >= 0 ? longCpu + cpu / runs : -1;
    }
    Ffmpeg f;
    const int shortRepeats = processes == 1 ? 3 : 1;
    for (int repeat = 0; repeat < shortRepeats; ++repeat) {
      const double cpu = meanCpu(bench::RunCommandsTogether(shortRuns));
      f.shortCpu = cpu > 0 && f.shortCpu >= 0 ? f.shortCpu + cpu / shortRepeats : -1;
    }
    if (longCpu <= 0 || f.shortCpu <= 0) return Ffmpeg{};
    f.wholeMs = longCpu * 1000 / (pictures / 25.0);
    f.steadyMs = (longCpu - f.shortCpu) * 1000 / ((pictures - fewPictures) / 25.0);
    return f;
  };
  // The turns alternate the library and the two anchors, so a stretch in which the machine runs
  // slower (other work on the host) weighs on every side of a turn alike: each ratio is the median
  // of the turns' own ratios, each figure the median of the turns.
  std::vector<Ffmpeg> sideTurns, loneTurns;
  for (int turn = 0; turn < turns; ++turn) {
    if (turn > 0) libraries.push_back(runLibrary());
    sideTurns.push_back(measure("mpeg4", kChannels, 1));
    loneTurns.push_back(measure("mpeg4", 1, loneRuns));
  }
  const Ffmpeg loneXvid = measure("libxvid", 1, 1);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  auto spread = [](const std::vector<double> &v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return v.empty() ? std::string("-") : bench::Fixed(*low, 1) + " to " + bench::Fixed(*high, 1);
  };
  std::vector<double> ourTurns, shares, sideMs, loneMs;
  for (const Library &l : libraries) ourTurns.push_back(l.ms), shares.push_back(l.share);
  for (const Ffmpeg &f : sideTurns) sideMs.push_back(f.steadyMs);
  for (const Ffmpeg &f : loneTurns) loneMs.push_back(f.steadyMs);
  const double ours = median(ourTurns);
  Ffmpeg sides, lone;
  sides.steadyMs = median(sideMs);
  lone.steadyMs = median(loneMs);
  for (const Ffmpeg &f : sideTurns) sides.shortCpu += f.shortCpu / turns, sides.wholeMs += f.wholeMs / turns;
  for (const Ffmpeg &f : loneTurns) lone.shortCpu += f.shortCpu / turns, lone.wholeMs += f.wholeMs / turns;

  // A library that could not keep up encoded fewer pictures than ffmpeg was given per second.
  const double share = median(shares);
  const std::string delivered = bench::Fixed(100 * share, 1) + "%";
  // Measured alone on one field a frame; a de-interlacing host is sent both, twice the stream.
  const double simulator = 2 * bench::SimulatorCpuMsPerChannelSecond(options.quick ? 1 : 4);
  auto times = [](double value) { return value > 0 ? bench::Fixed(value, 2) + "x" : std::string("-"); };
  auto ratio = [&](double a, double b) { return times(a > 0 && b > 0 ? a / b : 0); };
  auto ms = [](double value) { return value > 0 ? bench::Fixed(value, 1) : std::string("-"); };
  // The median over the turns of (a - less) / b, each turn's own figures; 0 when a turn lacks one.
  auto paired = [&](const std::vector<double> &a, const std::vector<double> &b, double less = 0) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] - less <= 0 || b[i] <= 0) return 0.0;
      ratios.push_back((a[i] - less) / b[i]);
    }
    return median(ratios);
  };
  const double oursVsSide = paired(ourTurns, sideMs);
  t.Row({"library (capture_host, simulator included)", bench::Fixed(ours, 1), times(oursVsSide),
         times(paired(ourTurns, loneMs)), delivered});
  if (simulator > 0)
    t.Row({"library without the simulator's own share", bench::Fixed(ours - simulator, 1),
           times(paired(ourTurns, sideMs, simulator)), times(paired(ourTurns, loneMs, simulator)), delivered});
  t.Row({side + ": yadif, scale, mpeg4 x 3 (anchor)", ms(sides.steadyMs), "1.00x", times(paired(sideMs, loneMs)), "100%"});
  t.Row({"one lone ffmpeg: yadif, scale, mpeg4 x 3", ms(lone.steadyMs), times(paired(loneMs, sideMs)), "1.00x", "100%"});
  t.Row({"one lone ffmpeg: yadif, scale, libxvid x 3", ms(loneXvid.steadyMs), ratio(loneXvid.steadyMs, sides.steadyMs),
         ratio(loneXvid.steadyMs, lone.steadyMs), "100%"});
  if (!failure.empty()) t.Note("an ffmpeg process failed: " + failure);
  t.Note(std::to_string(turns) + " turns, each the library, then " + side + ", then one alone (" +
         std::to_string(loneRuns) + " runs in a row, their mean); a ratio is the median of the turns' ratios, a figure "
         "the median of the turns; the turns read: the library " + spread(ourTurns) + ", " + side + " " + spread(sideMs) + ", one alone " + spread(loneMs) +
         " ms per channel-second; main pictures encoded: the median of the turns (" +
         bench::Fixed(100 * *std::min_element(shares.begin(), shares.end()), 1) + "% to " +
         bench::Fixed(100 * *std::max_element(shares.begin(), shares.end()), 1) + "%)");
  t.Note("anchor: " + std::to_string(kChannels) + " ffmpeg processes side by side, one per channel, on the cores the library had, each doing one "
         "channel's work as the library does it");
  t.Note("same work on both sides: " + woven + " frames woven from 352x288 fields (ffmpeg: channel 0's " +
         std::to_string(got) + " captured pictures, captured at " + text(dump, "dump_size") + " and brought back to " +
         woven + ", read in a loop at 25 a second), de-interlaced a picture per field (50 a second), scaled once to the full size " +
         text(values, "main_size") + " (main, every picture), sub " + text(values, "sub_size") + " and QCIF " +
         text(values, "qcif_size") + " every 4th; 2 Mbit/s each, key frames every 50 (main) and 6");
  t.Note("timed alike, start-up left out on both sides, CPU per 50 main pictures encoded: the library's CPU is "
         "capture_host's own (getrusage of itself) over the " + std::to_string(seconds) + " s window after its start-up "
         "and " + std::to_string(warmup) + " s of warm-up (its CPU per second is steady by then), over the main pictures it encoded in that window, the simulator producing the USB stream included (" + bench::Fixed(simulator, 1) +
         " ms per channel-second: twice its cost measured alone on one field a frame); each ffmpeg's is its whole process (wait4) over " +
         std::to_string(pictures) + " frames less the same command over its first " + std::to_string(fewPictures) +
         " frames (start-up, exit and those frames), run the same way in the same run, over the " +
         std::to_string(pictures - fewPictures) + " frames between (twice as many main pictures)");
  t.Note("an ffmpeg that starts, takes " + std::to_string(fewPictures) + " frames and exits: " +
         bench::Fixed(sides.shortCpu, 2) + " s of CPU side by side, " + bench::Fixed(lone.shortCpu, 2) +
         " s alone; whole processes over " + std::to_string(pictures) + " frames, start-up included: " +
         ms(sides.wholeMs) + " ms per channel-second side by side, " + ms(lone.wholeMs) + " alone");
  const bool comparable = share >= 0.99;
  if (!comparable)
    t.Note("the library encoded fewer main pictures than it was sent (the machine did not keep up at real time): "
           "its figure is per picture it encoded, but the goal holds at real time and is not judged here");
  const std::string verdict = !comparable || oursVsSide <= 0 ? "not judged here"
                              : oursVsSide <= 1.1            ? "met (" + times(oursVsSide) + ")"
                                                             : "not met (" + times(oursVsSide) + ")";
  t.Note("goal: the library (simulator included) within 1.1x of the anchor, " + side + ": " + verdict +
         "; the ratio against one lone ffmpeg is shown beside it and is not the goal's");
}
