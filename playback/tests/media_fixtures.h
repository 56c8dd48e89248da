// Shared pieces of the media tests: a temporary folder, MPEG-4 streams made by ffmpeg (read out
// of the AVI it writes, one frame per sample), frames with either header form, raw frame-stream
// files, and the comparison of YUY2 pictures with ffmpeg's decode.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "avi/avi_reader.h"
#include "frame_header.h"
#include "platform/byte_order.h"
#include "vexohw.h"

namespace vexoplay::test {

using Bytes = std::vector<uint8_t>;

// Waits until done() holds while a library thread catches up with the manual clock; the limit is
// a safety net against a hung thread, not a pace.
template <typename Predicate>
bool WaitFor(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/playback-media-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline Bytes ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string &path, const Bytes &bytes, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream out(path, std::ios::binary | mode);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An MPEG-4 Part 2 stream of ffmpeg's test picture: one payload per frame (the first carries the
// volume header), key frames every `gop` frames, no B frames.
inline std::vector<Bytes> FfmpegMpeg4Frames(const TempFolder &folder, int width, int height, int frames, int gop,
                                            const std::string &name = "ffmpeg.avi") {
  const std::string avi = folder.File(name);
  const std::string command = "ffmpeg -nostdin -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                              " -c:v mpeg4 -g " + std::to_string(gop) + " -bf 0 -q:v 4 -f avi " + avi;
  EXPECT_TRUE(Run(command)) << command;
  avi::Reader reader;
  std::vector<Bytes> out;
  if (reader.Open(avi) != avi::OpenResult::kOk) return out;
  const int video = reader.FindStream(avi::kStreamVideo);
  for (size_t i = 0; video >= 0 && i < reader.Stream(static_cast<size_t>(video)).samples.size(); ++i) {
    Bytes sample;
    reader.ReadSample(static_cast<size_t>(video), i, sample);
    out.push_back(sample);
  }
  return out;
}

// A whole frame with the capture library's header (magic 400), written by its public header.
inline Bytes Frame400(const Bytes &payload, uint8_t type, uint32_t seq, uint32_t timestamp, uint16_t width,
                      uint16_t height, uint16_t aux = 0) {
  StreamFrameHeader h{};
  h.magic = STREAM_FRAME_MAGIC;
  h.length = static_cast<uint32_t>(payload.size() + STREAM_FRAME_HEADER_SIZE);
  h.frameType = type;
  h.frameSeq = seq;
  h.timestamp = timestamp;
  h.width = width;
  h.height = height;
  h.aux = aux;
  h.frameCheck = StreamFrameCheck(h.length, aux);
  Bytes frame(STREAM_FRAME_HEADER_SIZE);
  WriteStreamFrameHeaderBytes(&h, frame.data());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// The same with the legacy 24-byte header (magic 393), which no program writes any more.
inline Bytes Frame393(const Bytes &payload, uint8_t type, uint32_t seq, uint32_t timestamp, uint16_t width,
                      uint16_t height, uint16_t aux = 0) {
  Bytes frame(kLegacyFrameHeaderBytes);
  uint8_t *b = frame.data();
  const auto length = static_cast<uint16_t>(payload.size() + kLegacyFrameHeaderBytes);
  plat::PutLe32(b, kLegacyFrameMagic);
  plat::PutLe16(b + 4, length);
  b[6] = static_cast<uint8_t>(length + aux);
  b[7] = type;
  plat::PutLe32(b + 8, seq);
  plat::PutLe32(b + 12, timestamp);
  plat::PutLe16(b + 16, width);
  plat::PutLe16(b + 18, height);
  plat::PutLe16(b + 20, aux);
  plat::PutLe16(b + 22, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// The payloads laid end to end: an elementary stream ffmpeg reads with -f m4v.
inline Bytes Concatenate(const std::vector<Bytes> &payloads) {
  Bytes all;
  for (const Bytes &p : payloads) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ffmpeg's decode of an MPEG-4 elementary stream as planar 4:2:0 pictures, one per frame.
inline std::vector<Bytes> FfmpegDecode420(const TempFolder &folder, const Bytes &stream, int width, int height) {
  const std::string in = folder.File("reference.m4v");
  const std::string out = folder.File("reference.yuv");
  WriteAll(in, stream);
  EXPECT_TRUE(Run("ffmpeg -nostdin -y -f m4v -i " + in + " -f rawvideo -pix_fmt yuv420p " + out));
  const Bytes all = ReadAll(out);
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  std::vector<Bytes> pictures;
  for (size_t at = 0; at + size <= all.size(); at += size)
    pictures.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + size));
  return pictures;
}

inline constexpr double kIdentical = 1000;  // the "PSNR" of identical pictures

struct PictureMatch {
  double lumaPsnr;    // dB; kIdentical when identical
  double chromaPsnr;  // of the YUY2 picture's even rows' chroma against the 4:2:0 planes
};

inline double Psnr(double squaredError, size_t count) {
  if (squaredError == 0) return kIdentical;
  return 10 * std::log10(255.0 * 255.0 / (squaredError / static_cast<double>(count)));
}

// A YUY2 picture against a planar 4:2:0 one of the same size.
inline PictureMatch Compare(const Bytes &yuy2, const Bytes &yuv420, int width, int height) {
  double lumaError = 0, chromaError = 0;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const uint8_t *u = yuv420.data() + w * h;
  const uint8_t *v = u + (w / 2) * (h / 2);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const double d = yuy2[y * w * 2 + x * 2] - yuv420[y * w + x];
      lumaError += d * d;
    }
  }
  for (size_t y = 0; y < h / 2; ++y) {
    for (size_t x = 0; x < w / 2; ++x) {
      const uint8_t *pair = yuy2.data() + (2 * y) * w * 2 + x * 4;
      const double du = pair[1] - u[y * (w / 2) + x], dv = pair[3] - v[y * (w / 2) + x];
      chromaError += du * du + dv * dv;
    }
  }
  return {Psnr(lumaError, w * h), Psnr(chromaError, w * h / 2)};
}

}  // namespace vexoplay::test
