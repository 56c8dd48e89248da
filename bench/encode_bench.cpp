// D1 main-stream encoding: the library's encoder (its xvidcore wrapper with the main stream's
// settings) against ffmpeg's own MPEG-4 encoder and ffmpeg's libxvid, each single-threaded, at
// the same bit rate, on the same moving test sequence. CPU time per picture and PSNR of the
// decoded result against the input.
#include <cstdio>
#include <fstream>
#include <regex>
#include <vector>

#include "bench.h"
#include "stream_encoders.h"
#include "vexohw.h"
#include "xvid_encoder.h"
#include "device_channels.h"

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kRate = 25;
constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 2;

std::string Size() { return std::to_string(kWidth) + "x" + std::to_string(kHeight); }

struct Psnr {
  double y = 0, average = 0;
  bool ok = false;
};

// PSNR of a decoded MPEG-4 elementary stream against the raw YUY2 input.
Psnr Measure(const std::string &encoded, const std::string &input) {
  const auto run = bench::RunCommand("ffmpeg -hide_banner -nostdin -f m4v -i '" + encoded +
                                     "' -f rawvideo -pix_fmt yuyv422 -s " + Size() + " -r 25 -i '" + input +
                                     "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
  Psnr p;
  std::smatch m;
  if (std::regex_search(run.output, m, std::regex("PSNR y:([0-9.]+|inf).* average:([0-9.]+|inf)"))) {
    p.y = std::atof(m[1].str().c_str());
    p.average = std::atof(m[2].str().c_str());
    p.ok = true;
  }
  return p;
}

long FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
}

}  // namespace

namespace bench {

// The child of the Encoding line: vexo_bench --encode-file WxH FRAMES INPUT OUTPUT. Encodes the
// raw YUY2 pictures of INPUT with the main stream's encoder, one picture read at a time, writes
// the elementary stream to OUTPUT and prints the CPU its Encode calls took.
int EncodeFileMain(int argc, char **argv) {
  using namespace vexohw;
  int width = 0, height = 0;
  if (argc != 5 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
  const int frames = std::atoi(argv[2]);
  const size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
  std::ifstream in(argv[3], std::ios::binary);
  std::ofstream out(argv[4], std::ios::binary);
  if (!in || !out) return 1;
  Xvid_Encoder encoder;
  encoder.SetSettings(EncoderSettingsFor(nullptr, StreamKind::kMain, 0));
  encoder.SetQuality(kDefaultQuality);
  if (!encoder.Configure(width, height, kRecorderFullRate)) return 1;  // a channel recording every picture
  std::vector<uint8_t> picture(pictureBytes);
  double encodeCpu = 0;
  for (int i = 0; i < frames; ++i) {
    if (!in.read(reinterpret_cast<char *>(picture.data()), static_cast<std::streamsize>(pictureBytes))) return 1;
    int kind = 0;
    const double start = ThreadCpuSeconds();
    const int bytes = encoder.Encode(picture.data(), kind);
    encodeCpu += ThreadCpuSeconds() - start;
    if (bytes > 0)
      out.write(reinterpret_cast<const char *>(encoder.OutputArea() + STREAM_FRAME_HEADER_SIZE), bytes);
  }
  std::printf("encode_cpu_seconds=%.6f\n", encodeCpu);
  return out ? 0 : 1;
}

}  // namespace bench

VEXO_BENCH_LINE(Encoding, 10) {
  const int frames = options.quick ? 50 : 250;
  const double seconds = static_cast<double>(frames) / kRate;
  bench::Table &t = report.Add("D1 main-stream MPEG-4 encoding (" + Size() + ", " + std::to_string(frames) +
                                   " pictures of testsrc2, one thread each)",
                               {"encoder", "pictures/s per core", "CPU ms/picture", "vs ffmpeg mpeg4 CPU",
                                "PSNR Y dB", "PSNR avg dB", "kbit/s"});
  t.Note("anchor: ffmpeg's own mpeg4 encoder, a process reading the same file with the same bit rate and key frames");
  if (!bench::HaveProgram("ffmpeg")) {
    t.Note("ffmpeg is not installed: nothing measured (scripts/setup.sh installs it)");
    return;
  }
  const std::string input = options.workFolder + "/input.yuy2";
  const auto made = bench::RunCommand("ffmpeg -hide_banner -nostdin -y -f lavfi -i testsrc2=size=" + Size() +
                                      ":rate=25 -frames:v " + std::to_string(frames) +
                                      " -pix_fmt yuyv422 -f rawvideo '" + input + "'");
  if (made.status != 0 || FileBytes(input) != static_cast<long>(kPictureBytes) * frames) {
    t.Note("ffmpeg could not make the test sequence: " + made.output.substr(0, 200));
    return;
  }

  // Process against process: the library's encoder runs in a child (this program again, with
  // --encode-file) that reads the same raw file picture by picture, encodes and writes its stream,
  // as each ffmpeg does. Every CPU figure is the child's own, from wait4 of that child.
  using namespace vexohw;
  const int quality = kDefaultQuality;
  const int bitrate = BitrateForQuality(quality);
  const std::string ours = options.workFolder + "/library.m4v";
  struct Result {
    std::string name;
    double cpu;
    std::string file;
    bool ran;
  };
  std::vector<Result> results;
  double ourCalls = 0;
  {
    const auto run = bench::RunCommand("'" + options.programFolder + "/vexo_bench' --encode-file " + Size() + " " +
                                       std::to_string(frames) + " '" + input + "' '" + ours + "'");
    results.push_back({"library (xvidcore wrapper, main-stream settings)", run.cpuSeconds, ours, run.status == 0});
    ourCalls = std::atof(bench::KeyValues(run.output)["encode_cpu_seconds"].c_str());
    if (run.status != 0) t.Note("the library's encoder did not run: " + run.output.substr(0, 160));
  }
  const std::string reading = "ffmpeg -hide_banner -nostdin -y -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuyv422 -s " +
                              Size() + " -r 25 -i '" + input + "' -pix_fmt yuv420p ";
  const std::string common = reading + "-b:v " + std::to_string(bitrate) + " -g 50 -bf 0 -threads 1 ";
  for (const auto &[name, codec, file] : {std::tuple{"ffmpeg mpeg4", "mpeg4", "ffmpeg_mpeg4.m4v"},
                                          std::tuple{"ffmpeg libxvid", "libxvid", "ffmpeg_libxvid.m4v"}}) {
    const std::string path = options.workFolder + "/" + file;
    const auto run = bench::RunCommand(common + "-c:v " + codec + " -f m4v '" + path + "'");
    results.push_back({name, run.cpuSeconds, path, run.status == 0});
    if (run.status != 0) t.Note(std::string(name) + " did not run: " + run.output.substr(0, 160));
  }
  // What neither side's encoder does: start-up, reading and converting (ffmpeg to a null output),
  // and the library's encode calls alone (the child's own figure for its Encode calls).
  const auto overhead = bench::RunCommand(reading + "-f null -");

  const double reference = results[1].ran ? results[1].cpu / frames : 0;
  for (const Result &r : results) {
    if (!r.ran) {
      t.Row({r.name, "-", "-", "-", "-", "-", "-"});
      continue;
    }
    const Psnr p = Measure(r.file, input);
    const double perPicture = r.cpu / frames;
    const double kbits = static_cast<double>(FileBytes(r.file)) * 8 / seconds / 1000;
    t.Row({r.name, bench::Fixed(frames / r.cpu, 1), bench::Fixed(perPicture * 1000, 2),
           reference > 0 ? bench::Fixed(perPicture / reference, 2) + "x" : "-", p.ok ? bench::Fixed(p.y, 2) : "?",
           p.ok ? bench::Fixed(p.average, 2) : "?", bench::Fixed(kbits, 0)});
  }
  t.Note("target bit rate " + std::to_string(bitrate / 1000) + " kbit/s (quality " + std::to_string(quality) +
         "), key frame every 50 pictures, no B-frames");
  t.Note("process against process: each row is one process that starts, reads the raw YUY2 file, converts, "
         "encodes and writes its stream; CPU (user + system) from wait4 of that child");
  if (overhead.status == 0)
    t.Note("ffmpeg starting, reading and converting to 4:2:0 without encoding: " +
           bench::Fixed(overhead.cpuSeconds / frames * 1000, 2) + " ms/picture");
  if (ourCalls > 0)
    t.Note("the library's Encode calls alone (in-memory pictures, its YUY2 conversion included): " +
           bench::Fixed(ourCalls / frames * 1000, 2) + " ms/picture");
  t.Note("goal: the library within 1.2x of ffmpeg mpeg4's CPU per picture at equal or better PSNR");
}
