// The record file readers through the playback library's own code: raw frame streams (made here
// from ffmpeg's MPEG-4 frames, as the client lays them down) and the station's AVI records (made
// by the station's record writer from frames of the shipped capture library on the device
// simulator), read frame by frame and decoded; files cut short, still growing, or damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "avi/avi_writer.h"
#include "avi_file.h"
#include "media_file.h"
#include "media_fixtures.h"
#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "xvid_decoder.h"

namespace vexoplay {
namespace {

using test::Bytes;

constexpr size_t kPictureBuffer = 4194304;

// A video stream of the given rate for the AVI writer.
avi::StreamSetup VideoStream(uint32_t rate, uint32_t scale) {
  avi::StreamSetup video;
  video.header.type = avi::kStreamVideo;
  video.header.rate = rate;
  video.header.scale = scale;
  video.format.resize(avi::kBitmapInfoHeaderSize);
  video.chunkId = avi::StreamChunkId(0, 'd', 'c');
  return video;
}

// ---- CMediaFile ---------------------------------------------------------------------------------

TEST(MediaRawFile, OpenSeekAndRefreshSize) {
  test::TempFolder folder;
  const std::string path = folder.File("ch01.mp4");
  CMediaFile file;
  EXPECT_EQ(0, file.Open(path)) << "no such file";
  Bytes buffer(16);
  EXPECT_EQ(0u, file.Read(buffer));
  EXPECT_EQ(0, file.Seek(5, kSeekSet));

  Bytes content(3000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i);
  test::WriteAll(path, content);
  ASSERT_EQ(1, file.Open(path));
  EXPECT_EQ(3000u, file.Size());
  EXPECT_EQ(0, file.Unchanged());
  EXPECT_EQ(path, file.Path());

  EXPECT_EQ(0, file.Seek(100, kSeekSet));
  EXPECT_EQ(100, file.Seek(0, kSeekCurrent));
  EXPECT_EQ(0, file.Seek(50, kSeekCurrent));
  EXPECT_EQ(150, file.Seek(0, kSeekCurrent));
  ASSERT_EQ(16u, file.Read(buffer));
  EXPECT_EQ(150, buffer[0]);
  EXPECT_EQ(0, file.Seek(-10, kSeekEnd));
  EXPECT_EQ(10u, file.Read(buffer)) << "a read past the end is short";
  EXPECT_EQ(static_cast<uint8_t>(2990), buffer[0]);

  // The writer appends 1000 bytes: the size follows and the position stays.
  EXPECT_EQ(0, file.Seek(200, kSeekSet));
  test::WriteAll(path, Bytes(1000, 0xEE), std::ios::app);
  EXPECT_EQ(1, file.RefreshSize());
  EXPECT_EQ(4000u, file.Size());
  EXPECT_EQ(0, file.Unchanged());
  EXPECT_EQ(200, file.Seek(0, kSeekCurrent));
  EXPECT_EQ(1, file.RefreshSize());
  EXPECT_EQ(1, file.Unchanged());
  EXPECT_EQ(4000u, file.Size());

  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(0u, file.Size());
  EXPECT_TRUE(file.Path().empty());

  // A path longer than the 255 bytes kept is cut at a character boundary ("é" is two bytes).
  std::string longName;
  while (longName.size() < 300) longName += "é";
  const std::string longPath = folder.File(longName.substr(0, 200) + ".mp4");
  test::WriteAll(longPath, content);
  ASSERT_EQ(1, file.Open(longPath));
  EXPECT_LE(file.Path().size(), CMediaFile::kMaxPathBytes);
  EXPECT_EQ(0, longPath.compare(0, file.Path().size(), file.Path()));
  EXPECT_NE(0x80, static_cast<uint8_t>(longPath[file.Path().size()]) & 0xC0);
}

// The client's raw stream of an ffmpeg-made MPEG-4 stream, both header forms mixed, read frame by
// frame and decoded: every picture matches ffmpeg's decode of the same stream.
TEST(MediaRawFile, FramesReadAndDecodedMatchFfmpeg) {
  test::TempFolder folder;
  const std::vector<Bytes> payloads = test::FfmpegMpeg4Frames(folder, 352, 288, 8, 4);
  ASSERT_EQ(8u, payloads.size());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(payloads), 352, 288);
  ASSERT_EQ(8u, reference.size());
  const std::string path = folder.File("ch03.mp4");
  Bytes stream;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const uint8_t type = i % 4 == 0 ? kFrameTypeI : kFrameTypeP;
    const Bytes frame = i % 2 ? test::Frame393(payloads[i], type, static_cast<uint32_t>(i), 40 * static_cast<uint32_t>(i), 352, 288)
                              : test::Frame400(payloads[i], type, static_cast<uint32_t>(i), 40 * static_cast<uint32_t>(i), 352, 288);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  test::WriteAll(path, stream);

  CMediaFile file;
  ASSERT_EQ(1, file.Open(path));
  CXvidDecoder decoder;
  Bytes picture(kPictureBuffer);
  for (size_t i = 0; i < payloads.size(); ++i) {
    FrameHeader header;
    Bytes payload;
    ASSERT_EQ(CMediaFile::FrameRead::kFrame, file.ReadFrame(header, payload, kPictureBuffer)) << "frame " << i;
    EXPECT_EQ(i % 2 ? kLegacyFrameMagic : kFrameMagic, header.magic);
    EXPECT_EQ(i, header.frameSeq);
    EXPECT_EQ(40 * i, header.timestamp);
    ASSERT_EQ(payloads[i], payload);
    int width = header.width, height = header.height;
    ASSERT_GT(decoder.Decode(payload, picture, width, height), 0) << "frame " << i;
    EXPECT_GT(test::Compare(picture, reference[i], 352, 288).lumaPsnr, 45) << "frame " << i;
  }
  FrameHeader header;
  Bytes payload;
  EXPECT_EQ(CMediaFile::FrameRead::kEnd, file.ReadFrame(header, payload, kPictureBuffer));
}

// A file its writer is still writing is read up to its last whole frame; the rest is read once
// it is there.
TEST(MediaRawFile, GrowingFileIsReadUpToWhatIsWritten) {
  test::TempFolder folder;
  const std::string path = folder.File("live.mp4");
  const Bytes first = test::Frame400(Bytes(500, 1), kFrameTypeI, 1, 0, 352, 288);
  const Bytes second = test::Frame400(Bytes(700, 2), kFrameTypeP, 2, 40, 352, 288);
  Bytes written = first;
  written.insert(written.end(), second.begin(), second.begin() + 10);  // not even its header
  test::WriteAll(path, written);
  CMediaFile file;
  ASSERT_EQ(1, file.Open(path));
  FrameHeader header;
  Bytes payload;
  ASSERT_EQ(CMediaFile::FrameRead::kFrame, file.ReadFrame(header, payload, 4096));
  EXPECT_EQ(CMediaFile::FrameRead::kEnd, file.ReadFrame(header, payload, 4096));
  EXPECT_EQ(static_cast<int64_t>(first.size()), file.Seek(0, kSeekCurrent)) << "the position stays at the frame";

  test::WriteAll(path, Bytes(second.begin() + 10, second.begin() + 300), std::ios::app);  // header, part of payload
  EXPECT_EQ(CMediaFile::FrameRead::kEnd, file.ReadFrame(header, payload, 4096));
  EXPECT_EQ(static_cast<int64_t>(first.size()), file.Seek(0, kSeekCurrent));

  test::WriteAll(path, Bytes(second.begin() + 300, second.end()), std::ios::app);
  file.RefreshSize();
  EXPECT_EQ(0, file.Unchanged());
  ASSERT_EQ(CMediaFile::FrameRead::kFrame, file.ReadFrame(header, payload, 4096));
  EXPECT_EQ(2u, header.frameSeq);
  EXPECT_EQ(Bytes(700, 2), payload);
}

// Damaged frames: every length is checked before it is used (ASan watches the reads).
TEST(MediaRawFile, DamagedFramesAreRefusedWithoutOverrun) {
  test::TempFolder folder;
  auto withLength = [](Bytes frame, uint32_t length) {
    plat::PutLe32(frame.data() + 4, length);
    frame[8] = static_cast<uint8_t>(length + frame[24]);
    return frame;
  };
  const Bytes good = test::Frame400(Bytes(100, 7), kFrameTypeP, 1, 0, 352, 288);
  Bytes legacyShort = test::Frame393(Bytes(4, 7), kFrameTypeP, 1, 0, 352, 288);
  plat::PutLe16(legacyShort.data() + 4, 10);
  legacyShort[6] = static_cast<uint8_t>(10 + legacyShort[20]);
  struct Case {
    const char *what;
    Bytes bytes;
    size_t maxPayload;
    CMediaFile::FrameRead result;
  };
  const Case cases[] = {
      {"length far past the end", withLength(good, 0x7FFFFFF0), 0x7FFFFFF0, CMediaFile::FrameRead::kEnd},
      {"length past the buffer", withLength(good, 0xFFFFFFFF), kPictureBuffer, CMediaFile::FrameRead::kTooLarge},
      {"length one past the end", withLength(good, static_cast<uint32_t>(good.size() + 1)), 4096, CMediaFile::FrameRead::kEnd},
      {"length below the header", withLength(good, 27), 4096, CMediaFile::FrameRead::kNotHeader},
      {"legacy length below the header", legacyShort, 4096, CMediaFile::FrameRead::kNotHeader},
      {"check byte wrong", [&] { Bytes b = good; b[8] ^= 1; return b; }(), 4096, CMediaFile::FrameRead::kNotHeader},
      {"no magic", Bytes(200, 0x42), 4096, CMediaFile::FrameRead::kNotHeader},
      {"header cut short", Bytes(good.begin(), good.begin() + 26), 4096, CMediaFile::FrameRead::kEnd},
      {"empty file", Bytes{}, 4096, CMediaFile::FrameRead::kEnd},
  };
  for (const Case &c : cases) {
    const std::string path = folder.File("damaged.mp4");
    test::WriteAll(path, c.bytes);
    CMediaFile file;
    ASSERT_EQ(1, file.Open(path)) << c.what;
    FrameHeader header;
    Bytes payload;
    EXPECT_EQ(c.result, file.ReadFrame(header, payload, c.maxPayload)) << c.what;
    EXPECT_EQ(0, file.Seek(0, kSeekCurrent)) << c.what << ": the position stays";
    EXPECT_LE(payload.size(), c.bytes.size()) << c.what;
  }
}

// ---- CAviFile -----------------------------------------------------------------------------------

// A station record file written by the station's own writer from the shipped capture library's
// frames.
class MediaStationAvi : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ = &station::test::SimulatorFrames();
    ASSERT_GE(frames_->size(), 10u);
    path_ = folder_.File("01CH20261213012000.avi");
    station::CAviFileObj file;
    ASSERT_EQ(station::kAviOk, file.SetVideoFormat(station::kFccVideo, 704, 576, 25, 1));
    file.SetAudioValues(8000, 1, 8);
    ASSERT_EQ(station::kAviOk, file.SetAudioFormat(0));
    ASSERT_EQ(station::kAviOk, file.Open(path_, station::kAviCreateWrite));
    for (const station::test::Frame &f : *frames_) {
      const int length = static_cast<int>(f.bytes.size());
      if (f.type == FRAME_TYPE_AUDIO) {
        ASSERT_EQ(station::kAviOk, file.WriteAudio(f.bytes.data(), length, 0));
        audio_.insert(audio_.end(), f.bytes.begin() + 28, f.bytes.end());
      } else {
        ASSERT_EQ(station::kAviOk, file.WriteVideo(f.bytes.data(), length, f.type == FRAME_TYPE_I ? 1 : 0, 0));
        video_.push_back(&f.bytes);
      }
    }
    ASSERT_EQ(station::kAviOk, file.Close());
  }

  test::TempFolder folder_;
  std::string path_;
  const std::vector<station::test::Frame> *frames_ = nullptr;
  std::vector<const Bytes *> video_;
  Bytes audio_;
};

TEST_F(MediaStationAvi, HeadersPayloadsAndPicturesMatchTheCaptureAndFfmpeg) {
  CAviFile file;
  ASSERT_EQ(1, file.Open(path_));
  ASSERT_EQ(video_.size(), file.VideoLength());
  EXPECT_EQ(audio_.size(), file.AudioLength());
  EXPECT_EQ(1, file.Audio().channels);
  EXPECT_EQ(8000u, file.Audio().samplesPerSec);
  EXPECT_EQ(8, file.Audio().bitsPerSample);

  // The index pass: 28 header bytes of each video sample, recognised.
  std::vector<FrameHeader> headers;
  for (size_t i = 0; i < video_.size(); ++i) {
    uint8_t bytes[kFrameHeaderBytes];
    ASSERT_EQ(kFrameHeaderBytes, file.ReadHeader(bytes)) << i;
    FrameHeader h;
    ASSERT_TRUE(ParseFrameHeader(bytes, h)) << i;
    EXPECT_EQ(video_[i]->size(), h.length);
    headers.push_back(h);
  }
  EXPECT_EQ(0, file.PastEnd());
  file.MarkEnd();
  EXPECT_EQ(1, file.EndFlag());
  uint8_t beyond[kFrameHeaderBytes];
  EXPECT_EQ(0u, file.ReadHeader(beyond)) << "no sample past the end";
  EXPECT_EQ(1, file.PastEnd());

  // Playback: payloads by the recorded magic, decoded; ffmpeg decodes the same payloads.
  const int width = headers[0].width, height = headers[0].height;
  std::vector<Bytes> payloads;
  for (const Bytes *v : video_) payloads.emplace_back(v->begin() + 28, v->end());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder_, test::Concatenate(payloads), width, height);
  ASSERT_EQ(video_.size(), reference.size());
  file.SetVideoPosition(0);
  CXvidDecoder decoder;
  Bytes picture(kPictureBuffer);
  for (size_t i = 0; i < video_.size(); ++i) {
    Bytes payload(headers[i].PayloadBytes());
    ASSERT_EQ(payload.size(), file.ReadVideoPayload(payload, headers[i].magic)) << i;
    ASSERT_EQ(payloads[i], payload) << i;
    int w = 0, h = 0;
    // The bytes consumed: the frame, less a stuffing byte the encoder may leave after it.
    ASSERT_GE(decoder.Decode(payload, picture, w, h), static_cast<int>(payload.size()) - 1) << i;
    // The station's streams are xvidcore's, which ffmpeg recognises and decodes with xvidcore's
    // own inverse transform: the pictures are identical (each 4:2:0 chroma row serves two rows).
    const test::PictureMatch match = test::Compare(picture, reference[i], width, height);
    EXPECT_EQ(test::kIdentical, match.lumaPsnr) << "frame " << i;
    EXPECT_EQ(test::kIdentical, match.chromaPsnr) << "frame " << i;
  }

  // Audio in blocks of n bytes from n x position on; the last block is short.
  const size_t block = 320;
  Bytes read;
  for (uint32_t p = 0;; ++p) {
    Bytes chunk(block);
    const size_t got = file.ReadAudioBlock(chunk);
    read.insert(read.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < block) break;
  }
  EXPECT_EQ(audio_, read);
}

TEST_F(MediaStationAvi, FileCutShortOrUnfinishedReadsWhatIsThere) {
  const Bytes whole = test::ReadAll(path_);
  // Cut in the middle of its frames: the index is gone, the whole chunks before the cut remain.
  const std::string cut = folder_.File("cut.avi");
  test::WriteAll(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  CAviFile file;
  ASSERT_EQ(1, file.Open(cut));
  EXPECT_GT(file.VideoLength(), 0u);
  EXPECT_LT(file.VideoLength(), video_.size());
  for (uint32_t i = 0; i < file.VideoLength(); ++i) {
    Bytes payload(video_[i]->size() - 28);
    EXPECT_EQ(payload.size(), file.ReadVideoPayload(payload, kFrameMagic)) << i;
  }

  // A file its writer is still writing: headers written, samples appended, no index yet.
  const std::string open = folder_.File("open.avi");
  avi::Writer writer;
  ASSERT_EQ(0, writer.Create(open, avi::MainHeader{}, {VideoStream(25, 1)}));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(0, video_[static_cast<size_t>(i)]->data(), video_[static_cast<size_t>(i)]->size(), 0));
  ASSERT_EQ(1, file.Open(open));
  EXPECT_EQ(3u, file.VideoLength());
  EXPECT_EQ(0u, file.AudioLength()) << "no audio stream";
  Bytes none(16);
  EXPECT_EQ(0u, file.ReadAudioBlock(none));
  writer.Abandon();
}

TEST(MediaAviFile, DurationSeconds) {
  test::TempFolder folder;
  struct Case {
    uint32_t frames, rate, scale, seconds;
  };
  const Case cases[] = {{250, 25, 1, 10}, {250, 30000, 1001, 8}, {24, 25, 1, 0}, {250, 0, 1, 0}, {250, 1, 2, 0}};
  for (const Case &c : cases) {
    const std::string path = folder.File(std::to_string(c.frames) + "-" + std::to_string(c.rate) + "-" + std::to_string(c.scale) + ".avi");
    avi::Writer writer;
    ASSERT_EQ(0, writer.Create(path, avi::MainHeader{}, {VideoStream(c.rate, c.scale)}));
    const uint8_t sample[4] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < c.frames; ++i) ASSERT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(0, sample, 4, 0));
    ASSERT_EQ(0, writer.Finish());
    EXPECT_EQ(c.seconds, CAviFile::DurationSeconds(path)) << c.frames << " at " << c.rate << "/" << c.scale;
  }
  EXPECT_EQ(0u, CAviFile::DurationSeconds(folder.File("missing.avi")));
}

TEST(MediaAviFile, DamagedFilesAndShortSamples) {
  test::TempFolder folder;
  CAviFile file;
  // Not an AVI at all, and an empty file.
  const std::string junk = folder.File("junk.avi");
  test::WriteAll(junk, Bytes(4096, 0x5A));
  EXPECT_EQ(0, file.Open(junk));
  test::WriteAll(junk, Bytes{});
  EXPECT_EQ(0, file.Open(junk));
  EXPECT_EQ(0, file.Open(std::unique_ptr<avi::Source>{}));

  // Samples shorter than a header: the header read is completed with zeros, the payload read
  // takes nothing, and neither reads past the sample.
  const std::string path = folder.File("short.avi");
  avi::Writer writer;
  ASSERT_EQ(0, writer.Create(path, avi::MainHeader{}, {VideoStream(25, 1)}));
  const Bytes tiny(10, 0x77);
  const Bytes frame = test::Frame400(Bytes(40, 0x66), kFrameTypeI, 1, 0, 352, 288);
  ASSERT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(0, tiny.data(), tiny.size(), 0));
  ASSERT_EQ(avi::WriteStatus::kOk, writer.WriteChunk(0, frame.data(), frame.size(), 0));
  ASSERT_EQ(0, writer.Finish());
  ASSERT_EQ(1, file.Open(path));
  Bytes header(28, 0xFF);
  EXPECT_EQ(10u, file.ReadHeader(header));
  EXPECT_EQ(Bytes(10, 0x77), Bytes(header.begin(), header.begin() + 10));
  EXPECT_EQ(Bytes(18, 0), Bytes(header.begin() + 10, header.end()));
  file.SetVideoPosition(0);
  Bytes payload(100, 0xAA);
  EXPECT_EQ(0u, file.ReadVideoPayload(payload, kFrameMagic));
  // A caller asking more than the sample holds gets what is there.
  EXPECT_EQ(40u, file.ReadVideoPayload(payload, kFrameMagic));
  EXPECT_EQ(Bytes(40, 0x66), Bytes(payload.begin(), payload.begin() + 40));
  EXPECT_EQ(0xAA, payload[40]);
  // The legacy magic strips 24 bytes.
  file.SetVideoPosition(1);
  EXPECT_EQ(44u, file.ReadVideoPayload(payload, kLegacyFrameMagic));
  file.SetVideoPosition(7);
  EXPECT_EQ(0u, file.ReadVideoPayload(payload, kFrameMagic)) << "a position past the end";
}

}  // namespace
}  // namespace vexoplay
