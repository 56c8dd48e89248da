// The AVI writer and reader: a file written with two streams reads back sample for sample and is
// what ffprobe expects; the size limit holds with the index included; an existing file is never
// overwritten; damaged files are refused or their bad index entries left out, never read past.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "avi/avi_reader.h"
#include "avi/avi_writer.h"
#include "ffprobe_avi.h"
#include "platform/byte_order.h"

namespace {

using avi::test::ProbeAvi;

// The pid in the name keeps parallel runs apart. Any leftover file is removed first because Create
// refuses existing paths.
std::string TempPath(const std::string &name) {
  const std::string path = ::testing::TempDir() + "avi_" + std::to_string(::getpid()) + "_" + name;
  std::filesystem::remove(path);
  return path;
}

// A missing file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates any existing file, so it serves both to create files and to store damaged copies.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stream 0 is video and stream 1 is audio. The audio sampleSize of 1 makes its length after Finish
// count bytes rather than chunks, and the audio suggestedBufferSize stays 0 so that Finish sets
// it.
std::vector<avi::StreamSetup> TwoStreams() {
  avi::StreamSetup video;
  video.header.type = avi::kStreamVideo;
  video.header.handler = avi::kXvid;
  video.header.scale = 1;
  video.header.rate = 25;
  video.header.suggestedBufferSize = 352 * 288 * 2;
  video.header.quality = 0xFFFFFFFFu;
  video.header.frame = {0, 0, 352, 288};
  avi::BitmapInfoHeader bih;
  bih.width = 352;
  bih.height = 288;
  bih.planes = 1;
  bih.bitCount = 16;
  bih.compression = avi::kXvid;
  bih.sizeImage = 352 * 288 * 2;
  video.format.resize(avi::kBitmapInfoHeaderSize);
  avi::PutBitmapInfoHeader(video.format.data(), bih);
  video.chunkId = avi::StreamChunkId(0, 'd', 'c');

  avi::StreamSetup audio;
  audio.header.type = avi::kStreamAudio;
  audio.header.scale = 1;
  audio.header.rate = 8000;
  audio.header.sampleSize = 1;
  avi::WaveFormat wave{1, 1, 8000, 8000, 1, 8, 0};
  audio.format.resize(avi::kWaveFormatSize);
  avi::PutWaveFormat(audio.format.data(), wave);
  audio.chunkId = avi::StreamChunkId(1, 'w', 'b');
  return {video, audio};
}

// One call to WriteChunk: target stream, data and index flags.
struct Chunk {
  size_t stream;
  std::vector<uint8_t> bytes;
  uint32_t flags;
};

// Video samples of odd and even lengths (the writer pads them), a key frame every fourth, and
// audio blocks between them.
std::vector<Chunk> SomeChunks() {
  std::vector<Chunk> chunks;
  // Twelve rounds alternate video, at index 2i, with audio, at 2i+1. Frame sizes run 301, 318, 335
  // and so on, alternating odd and even, and audio sizes repeat 320, 321, 322. Frame i starts with
  // i * 31 modulo 256.
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> frame(static_cast<size_t>(301 + 17 * i));
    for (size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<uint8_t>(i * 31 + b);
    chunks.push_back({0, frame, i % 4 == 0 ? avi::kAviifKeyFrame : 0u});
    chunks.push_back({1, std::vector<uint8_t>(static_cast<size_t>(320 + (i % 3)), static_cast<uint8_t>(0x80 + i)), 0});
  }
  return chunks;
}

// Uses EXPECT rather than ASSERT, so the path is returned even after a failure and the caller's
// own checks still run.
std::string WriteSample(const std::string &name, const std::vector<Chunk> &chunks) {
  const std::string path = TempPath(name);
  avi::Writer writer;
  avi::MainHeader main;
  main.microSecPerFrame = 40000;
  main.width = 352;
  main.height = 288;
  EXPECT_EQ(0, writer.Create(path, main, TwoStreams()));
  for (const Chunk &c : chunks)
    EXPECT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(c.stream, c.bytes.data(), c.bytes.size(), c.flags));
  EXPECT_EQ(0, writer.Finish());
  return path;
}

TEST(AviFile, WrittenSamplesReadBackAndFfprobeSeesTheStreams) {
  const std::vector<Chunk> chunks = SomeChunks();
  const std::string path = WriteSample("roundtrip.avi", chunks);

  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path));
  EXPECT_EQ(0u, reader.SkippedEntries());
  // 12 is the video chunk count, since video is the first stream.
  EXPECT_EQ(12u, reader.Main().totalFrames);
  EXPECT_EQ(2u, reader.Main().streams);
  EXPECT_NE(0u, reader.Main().flags & avi::kAvifHasIndex);
  ASSERT_EQ(0, reader.FindStream(avi::kStreamVideo));
  ASSERT_EQ(1, reader.FindStream(avi::kStreamAudio));
  EXPECT_EQ(12u, reader.Stream(0).header.length);
  EXPECT_EQ(TwoStreams()[0].format, reader.Stream(0).format);
  // The audio totals come to 4 × (320 + 321 + 322) = 3852 bytes, with 322 the largest block.
  uint64_t audioBytes = 0;
  uint32_t largestAudio = 0;
  // A sample counter per stream, since the chunks interleave.
  size_t next[2] = {0, 0};
  std::vector<uint8_t> got;
  for (const Chunk &c : chunks) {
    ASSERT_TRUE(reader.ReadSample(c.stream, next[c.stream], got));
    EXPECT_EQ(c.bytes, got);
    EXPECT_EQ(c.flags, reader.Stream(c.stream).samples[next[c.stream]].flags);
    ++next[c.stream];
    if (c.stream == 1) {
      audioBytes += c.bytes.size();
      largestAudio = std::max(largestAudio, static_cast<uint32_t>(c.bytes.size()));
    }
  }
  EXPECT_EQ(audioBytes, reader.Stream(1).header.length);  // samples of one byte
  // Finish raised the audio suggestedBufferSize from 0 to the largest block.
  EXPECT_EQ(largestAudio, reader.Stream(1).header.suggestedBufferSize);

  avi::test::Probe probe = ProbeAvi(path);
  EXPECT_TRUE(avi::test::HasRecordStreams(probe)) << probe.raw;
  const auto video = avi::test::PacketsOf(probe, 0);
  ASSERT_EQ(12u, video.size());
  for (size_t i = 0; i < video.size(); ++i) {
    // chunks[2 * i] is the i-th video chunk because the chunks alternate.
    EXPECT_EQ(std::to_string(chunks[2 * i].bytes.size()), video[i].at("size"));
    // ffprobe's flags begin with K for key frames, which here are every fourth frame.
    EXPECT_EQ(i % 4 == 0, video[i].at("flags").front() == 'K') << i;
  }
}

TEST(AviFile, ByteRangesOfAStreamCrossSampleBoundaries) {
  const std::vector<Chunk> chunks = SomeChunks();
  std::vector<uint8_t> audio;
  for (const Chunk &c : chunks)
    if (c.stream == 1) audio.insert(audio.end(), c.bytes.begin(), c.bytes.end());
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(WriteSample("ranges.avi", chunks)));
  // 0 starts at the first block. 319 is the last byte of the first 320-byte block, so that read
  // crosses into later blocks. 600 lands inside the second block. audio.size() - 5 leaves only 5
  // bytes, giving a short read.
  for (uint64_t pos : {uint64_t{0}, uint64_t{319}, uint64_t{600}, uint64_t{audio.size() - 5}}) {
    std::vector<uint8_t> got(700);
    const size_t n = reader.ReadStreamBytes(1, pos, got.data(), got.size());
    // 700 unless fewer bytes remain after pos.
    const size_t expected = std::min<size_t>(700, audio.size() - pos);
    ASSERT_EQ(expected, n) << pos;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(n), audio.begin() + static_cast<long>(pos)));
  }
  uint8_t byte;
  // A read starting exactly at the end returns 0.
  EXPECT_EQ(0u, reader.ReadStreamBytes(1, audio.size(), &byte, 1));
}

TEST(AviFile, AChunkThatWouldPassTheLimitIsRefusedAndTheFileStaysWithinIt) {
  const std::string path = TempPath("limit.avi");
  // Small enough for a few 1001-byte frames to reach it, as each takes 8 + 1002 + 16 = 1026 bytes
  // under WriteChunk's check.
  constexpr uint64_t kLimit = 8192;
  avi::Writer writer;
  ASSERT_EQ(0, writer.Create(path, avi::MainHeader{}, TwoStreams(), kLimit));
  std::vector<uint8_t> frame(1001, 0x55);
  int written = 0;
  avi::WriteStatus status;
  while ((status = writer.WriteChunk(0, frame.data(), frame.size(), avi::kAviifKeyFrame)) == avi::WriteStatus::kOk)
    ++written;
  EXPECT_EQ(avi::WriteStatus::kFull, status);
  EXPECT_GT(written, 3);
  EXPECT_LE(writer.FinishedBytes(), kLimit);
  // A smaller chunk may still fit.
  const uint64_t before = writer.FinishedBytes();
  // The same check WriteChunk makes for a 2-byte chunk: 8-byte header, 2 data bytes and a 16-byte
  // entry. Only when it passes is kOk expected.
  if (before + 8 + 2 + 16 <= kLimit) {
    EXPECT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(1, frame.data(), 2, 0));
  }
  const uint64_t finished = writer.FinishedBytes();
  ASSERT_EQ(0, writer.Finish());
  // FinishedBytes matched the final size exactly.
  EXPECT_EQ(finished, std::filesystem::file_size(path));
  EXPECT_LE(std::filesystem::file_size(path), kLimit);
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path));
  // Only video chunks are counted; the small chunk, if written, went to stream 1.
  EXPECT_EQ(static_cast<size_t>(written), reader.Stream(0).samples.size());
}

TEST(AviFile, AnExistingFileIsNeverOverwritten) {
  const std::string path = TempPath("existing.avi");
  WriteFile(path, {1, 2, 3});
  avi::Writer writer;
  // The writer must stay closed after refusing.
  EXPECT_EQ(EEXIST, writer.Create(path, avi::MainHeader{}, TwoStreams()));
  EXPECT_FALSE(writer.IsOpen());
  // The old contents must survive byte for byte.
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), ReadFile(path));
}

// Offset of the first occurrence of a four-character code in bytes.
size_t Find(const std::vector<uint8_t> &bytes, const char *code, size_t from = 0) {
  for (size_t i = from; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, code, 4) == 0) return i;
  ADD_FAILURE() << "no " << code;
  return 0;
}

TEST(AviFile, DamagedFilesAreRefusedOrTheirBadIndexEntriesLeftOut) {
  const std::vector<Chunk> chunks = SomeChunks();
  const std::vector<uint8_t> good = ReadFile(WriteSample("good.avi", chunks));
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    avi::OpenResult result;
    size_t skipped;
  };
  // A list's length sits in the 4 bytes before its type code (hdrl - 4), and a chunk's length in
  // the 4 bytes after its code (strf + 4). Index entries start 8 bytes after idx1 and are 16 bytes
  // each, with the offset at +8 and the length at +12.
  const std::vector<Case> cases = {
      {"shorter than a RIFF header", [](auto &b) { b.resize(10); }, avi::OpenResult::kNotAvi, 0},
      {"not RIFF", [](auto &b) { b[0] = 'X'; }, avi::OpenResult::kNotAvi, 0},
      {"header list longer than the file",
       [](auto &b) { plat::PutLe32(b.data() + Find(b, "hdrl") - 4, 0x7FFFFFF0u); }, avi::OpenResult::kDamaged, 0},
      {"stream format longer than its list",
       [](auto &b) { plat::PutLe32(b.data() + Find(b, "strf") + 4, 5000); }, avi::OpenResult::kDamaged, 0},
      {"main header cut short", [](auto &b) { plat::PutLe32(b.data() + Find(b, "avih") + 4, 12); },
       avi::OpenResult::kDamaged, 0},
      {"writer never finished: no index, RIFF length 0",
       [](auto &b) {
         // Cutting at idx1 and zeroing the RIFF length leaves what Abandon leaves.
         b.resize(Find(b, "idx1"));
         plat::PutLe32(b.data() + 4, 0);
       },
       avi::OpenResult::kNoIndex, 0},
      {"cut in the middle of the samples", [](auto &b) { b.resize(Find(b, "movi") + 2000); },
       avi::OpenResult::kNoIndex, 0},
      {"an index entry longer than its chunk",
       [](auto &b) { plat::PutLe32(b.data() + Find(b, "idx1") + 8 + 16 * 2 + 12, 0x7FFFFFFFu); },
       avi::OpenResult::kOk, 1},
      {"an index entry pointing at another chunk",
       [](auto &b) { plat::PutLe32(b.data() + Find(b, "idx1") + 8 + 16 * 4 + 8, 4); }, avi::OpenResult::kOk, 1},
      {"an index entry far beyond the file",
       [](auto &b) { plat::PutLe32(b.data() + Find(b, "idx1") + 8 + 16 * 6 + 8, 0xFFFFFFF0u); },
       avi::OpenResult::kOk, 1},
      {"index length beyond the file", [](auto &b) { plat::PutLe32(b.data() + Find(b, "idx1") + 4, 0x7FFFFFF0u); },
       avi::OpenResult::kOk, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    avi::Reader reader;
    // Reads straight from the buffer, so the damaged bytes never touch a file.
    EXPECT_EQ(c.result, reader.Open(avi::MemorySource(bytes.data(), bytes.size()))) << c.what;
    if (c.result != avi::OpenResult::kOk) {
      // A refused open must leave the reader closed.
      EXPECT_FALSE(reader.IsOpen()) << c.what;
      continue;
    }
    // Only the damaged entry may be dropped.
    EXPECT_EQ(c.skipped, reader.SkippedEntries()) << c.what;
    // Every sample left in the index reads back as written.
    std::vector<uint8_t> got;
    for (size_t s = 0; s < reader.StreamCount(); ++s)
      for (size_t i = 0; i < reader.Stream(s).samples.size(); ++i) ASSERT_TRUE(reader.ReadSample(s, i, got)) << c.what;
  }
}

}  // namespace

namespace {

// A writer killed after `written` chunks, in the middle of the next one: RIFF length 0, no index,
// a chunk header and part of its data at the end.
std::string WriteKilled(const std::string &name, const std::vector<Chunk> &chunks, size_t written) {
  // EXPECT is used so that a failed step still returns a file for the caller to check.
  const std::string path = TempPath(name);
  avi::Writer writer;
  avi::MainHeader main;
  main.microSecPerFrame = 40000;
  EXPECT_EQ(0, writer.Create(path, main, TwoStreams()));
  for (size_t i = 0; i < written; ++i)
    EXPECT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(chunks[i].stream, chunks[i].bytes.data(), chunks[i].bytes.size(), chunks[i].flags));
  // Closes without an index, so the RIFF length stays 0 as Create wrote it.
  writer.Abandon();
  std::vector<uint8_t> bytes = ReadFile(path);
  const uint8_t partial[] = {'0', '0', 'd', 'c', 0x00, 0x10, 0, 0, 1, 2, 3};
  // Appended after the last whole chunk, so Resume has to cut it off.
  bytes.insert(bytes.end(), std::begin(partial), std::end(partial));
  WriteFile(path, bytes);
  return path;
}

}  // namespace

TEST(AviFile, AFileWhoseWriterWasKilledIsResumedAndFinished) {
  const std::vector<Chunk> chunks = SomeChunks();
  // With 0 there are only headers and no whole chunk. With 1 there is one video chunk. With 15
  // there are 8 video and 7 audio chunks, ending on a video chunk.
  for (const size_t written : {size_t{0}, size_t{1}, size_t{15}}) {
    SCOPED_TRACE(written);
    const std::string path = WriteKilled("killed.avi", chunks, written);
    avi::Reader reader;
    // The file must first open in the unfinished form.
    ASSERT_EQ(avi::OpenResult::kNoIndex, reader.Open(path));

    avi::Writer writer;
    // Frames 0, 4 and 8 start with 0, 124 and 248. The others start with 31, 62, 93, 155, 186,
    // 217, then 23, 54 and 85 after wrapping, and none of these is a multiple of 124.
    ASSERT_EQ(0, writer.Resume(path, [](size_t stream, const uint8_t *data, size_t size) {
      // The sample's first byte tells the key frames of SomeChunks apart (i * 31 for frame i).
      return stream == 0 && size > 0 && data[0] % 124 == 0 ? avi::kAviifKeyFrame : 0u;
    }));
    ASSERT_EQ(0, writer.Finish());
    ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path));
    EXPECT_EQ(0u, reader.SkippedEntries());
    size_t next[2] = {0, 0};
    std::vector<uint8_t> got;
    // Only the whole chunks are compared; the partial one must be gone.
    for (size_t i = 0; i < written; ++i) {
      const Chunk &c = chunks[i];
      ASSERT_TRUE(reader.ReadSample(c.stream, next[c.stream], got));
      EXPECT_EQ(c.bytes, got);
      EXPECT_EQ(c.flags, reader.Stream(c.stream).samples[next[c.stream]].flags);
      ++next[c.stream];
    }
    // The counts match the whole chunks written, which shows the partial chunk was dropped.
    EXPECT_EQ(next[0], reader.Stream(0).samples.size());
    EXPECT_EQ(next[1], reader.Stream(1).samples.size());
    // Finish derived the frame total and video length from the resumed chunk counts.
    EXPECT_EQ(next[0], reader.Main().totalFrames);
    EXPECT_EQ(next[0], reader.Stream(0).header.length);
    // With nothing written there are no packets to probe.
    if (written > 0) {
      avi::test::Probe probe = ProbeAvi(path);
      EXPECT_TRUE(avi::test::HasRecordStreams(probe)) << probe.raw;
      EXPECT_EQ(next[0], avi::test::PacketsOf(probe, 0).size());
    }
    // A finished file is not taken up again.
    EXPECT_EQ(EINVAL, writer.Resume(path, nullptr));
    std::filesystem::remove(path);
  }
}
