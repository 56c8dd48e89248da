// The playback library: what it costs loaded with no port open, and playing one record at 1x
// against ffmpeg decoding the same frames to YUY2. The player runs in a child (this program again,
// with --play-file) that loads the shipped library from the program folder, so the figures are
// that process's own (getrusage of itself over each window); ffmpeg's CPU comes from wait4 of its
// child. The record: 704 x 576 testsrc2 encoded by the capture library's encoder with the main
// stream's settings, as a raw frame stream (the 28-byte frame header before each frame).
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "bench.h"
#include "device_channels.h"
#include "platform/system.h"
#include "stream_encoders.h"
#include "station/record/avi_record_file.h"
#include "stream_frame_header.h"
#include "vexohw.h"
#include "xvid_encoder.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Encodes the raw YUY2 pictures of input into a raw frame stream (record) and the bare
// elementary stream (for ffmpeg), and with stationRecord also into a station record file (AVI,
// the frames with their headers as the station's recorder writes them). False when anything fails.
bool MakeRecord(const std::string &input, int frames, const std::string &record, const std::string &elementary,
                const std::string &stationRecord = {}) {
  using namespace vexohw;
  const size_t pictureBytes = static_cast<size_t>(kWidth) * kHeight * 2;
  std::ifstream in(input, std::ios::binary);
  std::ofstream out(record, std::ios::binary), bare(elementary, std::ios::binary);
  Xvid_Encoder encoder;
  encoder.SetSettings(EncoderSettingsFor(nullptr, StreamKind::kMain, 0));
  encoder.SetQuality(kDefaultQuality);
  if (!in || !out || !bare || !encoder.Configure(kWidth, kHeight, kRecorderFullRate)) return false;
  station::CAviFileObj avi;
  if (!stationRecord.empty()) {
    avi.SetAudioValues(8000, 1, 8);
    avi.SetChannel(0);
    avi.SetFileName(std::filesystem::path(stationRecord).filename().string());
    if (avi.SetVideoFormat(station::kFccVideo, kWidth, kHeight, 25, 1) != station::kAviOk ||
        avi.SetAudioFormat(0) != station::kAviOk || avi.Open(stationRecord, station::kAviCreateWrite) != station::kAviOk)
      return false;
  }
  std::vector<uint8_t> picture(pictureBytes);
  uint32_t sequence = 0;
  for (int i = 0; i < frames; ++i) {
    if (!in.read(reinterpret_cast<char *>(picture.data()), static_cast<std::streamsize>(pictureBytes))) return false;
    int kind = 0;
    const int bytes = encoder.Encode(picture.data(), kind);
    if (bytes <= 0) continue;
    uint8_t *frame = encoder.OutputArea();
    WriteStreamFrameHeader(VideoFrameHeader(static_cast<uint32_t>(bytes), FrameTypeOfKind(kind), sequence++,
                                            static_cast<uint32_t>(100000 + 40 * i), kWidth, kHeight, 0),
                           frame);
    out.write(reinterpret_cast<const char *>(frame), bytes + STREAM_FRAME_HEADER_SIZE);
    if (!stationRecord.empty() &&
        avi.WriteVideo(frame, bytes + STREAM_FRAME_HEADER_SIZE, FrameTypeOfKind(kind) == FRAME_TYPE_I ? 1 : 0, 0) < 0)
      return false;
    bare.write(reinterpret_cast<const char *>(frame + STREAM_FRAME_HEADER_SIZE), bytes);
  }
  if (!stationRecord.empty() && avi.Close() != station::kAviOk) return false;
  return static_cast<bool>(out) && static_cast<bool>(bare);
}

}  // namespace

namespace bench {

// The Playback line's child: vexo_bench --play-file FILE SECONDS [PORTS]. Loads the playback
// library, measures its own CPU for 2 s with no port open, then plays FILE on ports 0 to PORTS-1
// (default 1) at 1x (no window) for SECONDS and prints the CPU of each window and the frames
// played: in all, and on the slowest and the fastest port.
int PlayFileMain(int argc, char **argv) {
  if (argc != 3 && argc != 4) return 2;
  const double seconds = std::atof(argv[2]);
  const int ports = argc == 4 ? std::atoi(argv[3]) : 1;
  if (ports < 1 || ports > 128) return 2;
  void *library = dlopen((plat::ProgramFolder() + "/libvexoplayer.so").c_str(), RTLD_NOW);
  if (!library) {
    std::printf("error=%s\n", dlerror());
    return 1;
  }
  using Port = int (*)(int);
  auto open = reinterpret_cast<int (*)(int, const char *)>(dlsym(library, "Play_OpenFile"));
  auto play = reinterpret_cast<int (*)(int, void *)>(dlsym(library, "Play_Play"));
  auto searchIndex = reinterpret_cast<Port>(dlsym(library, "Play_SetSearchIndex"));
  auto setTime = reinterpret_cast<int (*)(int, uint32_t)>(dlsym(library, "Play_SetPlayedTime"));
  auto played = reinterpret_cast<uint32_t (*)(int)>(dlsym(library, "Play_GetPlayedFrames"));
  auto close = reinterpret_cast<Port>(dlsym(library, "Play_CloseFile"));
  auto release = reinterpret_cast<int (*)()>(dlsym(library, "Play_RealeseDDraw"));
  if (!open || !play || !searchIndex || !setTime || !played || !close || !release) return 1;

  auto window = [](double length, auto &&body) {
    const double cpu = SelfCpuSeconds(), wall = WallSeconds();
    body();
    std::this_thread::sleep_for(std::chrono::duration<double>(length));
    return std::pair{SelfCpuSeconds() - cpu, WallSeconds() - wall};
  };
  const auto idle = window(2.0, [] {});
  // The host's order on each port: open, play, ticks on, the first time search positions the player.
  for (int port = 0; port < ports; ++port)
    if (open(port, argv[1]) != 1 || play(port, nullptr) != 1 || searchIndex(port) != 1 || setTime(port, 0) != 1)
      return 1;
  std::vector<uint32_t> before(static_cast<size_t>(ports));
  const auto playing = window(seconds, [&] {
    for (int port = 0; port < ports; ++port) before[static_cast<size_t>(port)] = played(port);
  });
  uint64_t frames = 0;
  uint32_t fewest = UINT32_MAX, most = 0;
  std::string each;
  for (int port = 0; port < ports; ++port) {
    const uint32_t n = played(port) - before[static_cast<size_t>(port)];
    each += (port ? "," : "") + std::to_string(n);
    frames += n;
    fewest = std::min(fewest, n);
    most = std::max(most, n);
  }
  for (int port = 0; port < ports; ++port) close(port);
  release();
  std::printf("idle_cpu_seconds=%.4f\nidle_wall_seconds=%.3f\nplay_cpu_seconds=%.4f\nplay_wall_seconds=%.3f\n"
              "played_frames=%llu\nfewest_port_frames=%u\nmost_port_frames=%u\nport_frames=%s\n",
              idle.first, idle.second, playing.first, playing.second, static_cast<unsigned long long>(frames), fewest,
              most, each.c_str());
  return 0;
}

}  // namespace bench

VEXO_BENCH_LINE(Playback, 60) {
  const int frames = options.quick ? 125 : 500;
  const double playSeconds = options.quick ? 3 : 10;
  bench::Table &t = report.Add("Playback library: idle, and one " + std::to_string(kWidth) + "x" +
                                   std::to_string(kHeight) + " record played at 1x (" +
                                   bench::Fixed(playSeconds, 0) + " s) against ffmpeg decoding it to YUY2",
                               {"what", "CPU ms per second", "vs ffmpeg", "pictures per second"});
  t.Note("anchor: ffmpeg (one thread) decoding the same frames to YUY2, per second of video");
  if (!bench::HaveProgram("ffmpeg") || access((options.programFolder + "/libvexoplayer.so").c_str(), R_OK) != 0) {
    t.Note("ffmpeg is not installed or libvexoplayer.so is not built beside the benchmark");
    return;
  }
  const std::string input = options.workFolder + "/play_input.yuy2";
  const std::string record = options.workFolder + "/play.mp4";  // a raw frame stream
  const std::string elementary = options.workFolder + "/play.m4v";
  const auto made = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -f lavfi -i testsrc2=size=704x576:rate=25 -frames:v " +
                                      std::to_string(frames) + " -pix_fmt yuyv422 -f rawvideo '" + input + "'");
  if (made.status != 0 || !MakeRecord(input, frames, record, elementary)) {
    t.Note("the record could not be made: " + made.output.substr(0, 200));
    return;
  }
  const auto child = bench::RunCommand("'" + options.programFolder + "/vexo_bench' --play-file '" + record + "' " +
                                       bench::Fixed(playSeconds, 1));
  const auto values = bench::KeyValues(child.output);
  auto number = [&](const char *key) { return values.count(key) ? std::atof(values.at(key).c_str()) : 0.0; };
  const auto ffmpeg = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -threads 1 -f m4v -i '" + elementary +
                                        "' -pix_fmt yuyv422 -f rawvideo /dev/null");
  const double ffmpegPerSecond = ffmpeg.status == 0 ? ffmpeg.cpuSeconds * 1000 / (frames / 25.0) : 0;
  if (child.status != 0 || number("play_wall_seconds") <= 0) {
    t.Note("the player did not run: " + child.output.substr(0, 200));
  } else {
    const double idle = number("idle_cpu_seconds") * 1000 / number("idle_wall_seconds");
    const double playing = number("play_cpu_seconds") * 1000 / number("play_wall_seconds");
    t.Row({"playback library loaded, no port open", bench::Fixed(idle, 2), "-", "-"});
    t.Row({"playback library playing at 1x (no window)", bench::Fixed(playing, 1),
           ffmpegPerSecond > 0 ? bench::Fixed(playing / ffmpegPerSecond, 2) + "x" : "-",
           bench::Fixed(number("played_frames") / number("play_wall_seconds"), 1)});
  }
  if (ffmpeg.status == 0)
    t.Row({"ffmpeg decoding to YUY2 (one thread), per second of video", bench::Fixed(ffmpegPerSecond, 1), "1.00x", "25.0"});
  t.Note("the player's figures are its process's own CPU (getrusage of itself) over each window, the library "
         "loaded from the program folder; ffmpeg's is its whole process (wait4), start-up included, per second of "
         "the " + std::to_string(frames) + " pictures");
  t.Note("goals: nothing measurable while no port is open; playing within 1.5x of ffmpeg's decode");
}

// The record player's 36 panes: 36 ports of the playback library playing a station record file
// (AVI) at 1x together, in a child as above, against ffmpeg decoding the same frames 36 times.
VEXO_BENCH_LINE(PlaybackPanes, 61) {
  const int frames = options.quick ? 125 : 500;
  const double playSeconds = options.quick ? 3 : 10;
  constexpr int kPanes = 36;
  bench::Table &t = report.Add("Playback library: " + std::to_string(kPanes) + " panes of a station record (" +
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + ") played at 1x together (" +
                                   bench::Fixed(playSeconds, 0) + " s, no window)",
                               {"what", "CPU ms per second", "cores busy", "vs ffmpeg", "pictures per second in all",
                                "slowest pane", "fastest pane"});
  t.Note("anchor: ffmpeg (one thread) decoding the same frames to YUY2, times 36");
  if (!bench::HaveProgram("ffmpeg") || access((options.programFolder + "/libvexoplayer.so").c_str(), R_OK) != 0) {
    t.Note("ffmpeg is not installed or libvexoplayer.so is not built beside the benchmark");
    return;
  }
  const std::string input = options.workFolder + "/panes_input.yuy2";
  const std::string record = options.workFolder + "/panes.mp4";
  const std::string elementary = options.workFolder + "/panes.m4v";
  const std::string stationRecord = options.workFolder + "/01CH20261213120000.avi";
  const auto made = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -f lavfi -i testsrc2=size=704x576:rate=25 -frames:v " +
                                      std::to_string(frames) + " -pix_fmt yuyv422 -f rawvideo '" + input + "'");
  if (made.status != 0 || !MakeRecord(input, frames, record, elementary, stationRecord)) {
    t.Note("the record could not be made: " + made.output.substr(0, 200));
    return;
  }
  const auto child = bench::RunCommand("'" + options.programFolder + "/vexo_bench' --play-file '" + stationRecord + "' " +
                                       bench::Fixed(playSeconds, 1) + " " + std::to_string(kPanes));
  const auto values = bench::KeyValues(child.output);
  auto number = [&](const char *key) { return values.count(key) ? std::atof(values.at(key).c_str()) : 0.0; };
  const auto ffmpeg = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -threads 1 -f m4v -i '" + elementary +
                                        "' -pix_fmt yuyv422 -f rawvideo /dev/null");
  const double ffmpegPerSecond = ffmpeg.status == 0 ? kPanes * ffmpeg.cpuSeconds * 1000 / (frames / 25.0) : 0;
  const double wall = number("play_wall_seconds");
  if (child.status != 0 || wall <= 0) {
    t.Note("the player did not run: " + child.output.substr(0, 200));
  } else {
    const double playing = number("play_cpu_seconds") * 1000 / wall;
    t.Row({std::to_string(kPanes) + " ports playing at 1x", bench::Fixed(playing, 1), bench::Fixed(playing / 1000, 2),
           ffmpegPerSecond > 0 ? bench::Fixed(playing / ffmpegPerSecond, 2) + "x" : "-",
           bench::Fixed(number("played_frames") / wall, 1) + " of " + std::to_string(25 * kPanes),
           bench::Fixed(number("fewest_port_frames") / wall, 1), bench::Fixed(number("most_port_frames") / wall, 1)});
  }
  if (ffmpeg.status == 0)
    t.Row({"ffmpeg decoding to YUY2 (one thread), " + std::to_string(kPanes) + " x one stream's second",
           bench::Fixed(ffmpegPerSecond, 1), bench::Fixed(ffmpegPerSecond / 1000, 2), "1.00x", "-", "-", "-"});
  if (values.count("port_frames")) t.Note("pictures played by each pane over the window: " + values.at("port_frames"));
  t.Note("the player's CPU is its process's own (getrusage of itself) over the window; ffmpeg's is one decode of the "
         "same " + std::to_string(frames) + " frames (wait4), times " + std::to_string(kPanes));
  t.Note("goal: every pane at 25 pictures per second (in step) on 8 cores");
}
