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

VEXO_BENCH_LINE(Encoding, 10) {
  const int frames = options.quick ? 50 : 250;
  const double seconds = static_cast<double>(frames) / kRate;
  bench::Table &t = report.Add("D1 main-stream MPEG-4 encoding (" + Size() + ", " + std::to_string(frames) +
                                   " pictures of testsrc2, one thread each)",
                               {"encoder", "pictures/s per core", "CPU ms/picture", "vs ffmpeg mpeg4 CPU",
                                "PSNR Y dB", "PSNR avg dB", "kbit/s"});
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

  // The library's encoder, configured as the main stream of a channel with default settings.
  using namespace vexohw;
  const int quality = kDefaultQuality;
  const int bitrate = BitrateForQuality(quality);
  std::vector<uint8_t> pictures(kPictureBytes * static_cast<size_t>(frames));
  {
    std::ifstream in(input, std::ios::binary);
    in.read(reinterpret_cast<char *>(pictures.data()), static_cast<std::streamsize>(pictures.size()));
  }
  const std::string ours = options.workFolder + "/library.m4v";
  double ourCpu = 0;
  {
    Xvid_Encoder encoder;
    encoder.SetSettings(EncoderSettingsFor(nullptr, StreamKind::kMain, 0));
    encoder.SetQuality(quality);
    std::ofstream out(ours, std::ios::binary);
    const double start = bench::ThreadCpuSeconds();
    encoder.Configure(kWidth, kHeight, kRecorderFullRate);  // a channel recording every picture
    std::vector<uint8_t> encoded;
    for (int i = 0; i < frames; ++i) {
      int kind = 0;
      const int bytes = encoder.Encode(pictures.data() + kPictureBytes * static_cast<size_t>(i), kind);
      if (bytes > 0) encoded.insert(encoded.end(), encoder.OutputArea() + STREAM_FRAME_HEADER_SIZE,
                       encoder.OutputArea() + STREAM_FRAME_HEADER_SIZE + bytes);
    }
    ourCpu = bench::ThreadCpuSeconds() - start;
    out.write(reinterpret_cast<const char *>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  }

  struct Result {
    std::string name;
    double cpu;
    std::string file;
    bool ran;
  };
  std::vector<Result> results{{"library (xvidcore wrapper, main-stream settings)", ourCpu, ours, true}};
  const std::string common = "ffmpeg -hide_banner -nostdin -y -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuyv422 -s " +
                             Size() + " -r 25 -i '" + input + "' -pix_fmt yuv420p -b:v " + std::to_string(bitrate) +
                             " -g 50 -bf 0 -threads 1 ";
  for (const auto &[name, codec, file] : {std::tuple{"ffmpeg mpeg4", "mpeg4", "ffmpeg_mpeg4.m4v"},
                                          std::tuple{"ffmpeg libxvid", "libxvid", "ffmpeg_libxvid.m4v"}}) {
    const std::string path = options.workFolder + "/" + file;
    const auto run = bench::RunCommand(common + "-c:v " + codec + " -f m4v '" + path + "'");
    results.push_back({name, run.cpuSeconds, path, run.status == 0});
    if (run.status != 0) t.Note(std::string(name) + " did not run: " + run.output.substr(0, 160));
  }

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
         "), key frame every 50 pictures, no B-frames; ffmpeg's CPU includes reading and converting its input "
         "(about 1 ms per picture), the library's includes its YUY2 conversion");
  t.Note("goal: the library within 1.2x of ffmpeg mpeg4's CPU per picture at equal or better PSNR");
}
