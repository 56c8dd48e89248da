// The record file object over frames the shipped capture library made from the simulator's
// pictures: the key-frame gate, the row of a closed file, the deletion of a file without video,
// audio before the first video frame, audio shorter than its header, and the format rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "recording_fixture.h"
#include "simulator_frames.h"
#include "station/record/avi_record_file.h"

namespace station::test {
namespace {

// Each test gets a fresh temporary program folder; every closed file that keeps a row appends it
// to rows_ through the callback passed to CAviFileObj.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests below need enough frames to include key frames, P frames and audio blocks.
    ASSERT_GE(SimulatorFrames().size(), 10u);
    path_ = folder_.File("01CH20240305100457.avi");
  }

  std::unique_ptr<CAviFileObj> NewFile() {
    // The callback runs at close, only for a file that keeps video; a file deleted at close adds
    // nothing.
    auto file = std::make_unique<CAviFileObj>([this](const ClosedRecordFile &row) { rows_.push_back(row); });
    EXPECT_EQ(kAviOk, file->SetVideoFormat(kFccVideo, 720, 576, 25, 1));
    // 8000 samples a second, one channel, 8 bits: the third test reads back a wave format with
    // 8000 average bytes a second and a block align of 1.
    file->SetAudioValues(8000, 1, 8);
    EXPECT_EQ(kAviOk, file->SetAudioFormat(0));
    file->SetChannel(0);
    file->SetFileName("01CH20240305100457.avi");
    // The second, 57, is read back from the row in the first test.
    file->SetStartTime(plat::LocalTimeOf(LocalMs(2024, 3, 5, 10, 4, 57)));
    return file;
  }

  static void Write(CAviFileObj &file, const Frame &frame) {
    if (frame.type == FRAME_TYPE_AUDIO)
      file.WriteAudio(frame.bytes.data(), static_cast<int>(frame.bytes.size()), 0);
    else
      file.WriteVideo(frame.bytes.data(), static_cast<int>(frame.bytes.size()), frame.type == FRAME_TYPE_I ? 1 : 0, 0);
  }

  TempProgramFolder folder_;
  std::string path_;
  std::vector<ClosedRecordFile> rows_;
};

TEST_F(RecordFileTest, FramesBeforeTheFirstKeyFrameAreDroppedAndTheFileIsPlayable) {
  const std::vector<Frame> &frames = SimulatorFrames();
  auto file = NewFile();
  ASSERT_EQ(kAviOk, file->Open(path_, kAviCreateWrite));
  // P frames first: not written, and no sample position taken.
  size_t videoFrames = 0;
  // With no key frame yet, every P frame is refused, so nothing reaches the file.
  for (const Frame &f : frames)
    if (f.type == FRAME_TYPE_P) Write(*file, f);
  EXPECT_EQ(0u, file->BytesWritten());
  // The second pass writes every frame, including the P frames again; sample 0 must equal
  // frames.front(), so the simulator's first frame is a key frame and every video frame of this
  // pass is stored.
  for (const Frame &f : frames) {
    Write(*file, f);
    if (f.type != FRAME_TYPE_AUDIO) ++videoFrames;
  }
  EXPECT_EQ(kAviOk, file->Close());
  // A closed object refuses a second Close.
  EXPECT_EQ(kAviFail, file->Close());

  ExpectPlayableRecordFile(path_, true);
  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path_));
  EXPECT_EQ(videoFrames, reader.Stream(0).samples.size());
  std::vector<uint8_t> first;
  ASSERT_TRUE(reader.ReadSample(0, 0, first));
  EXPECT_EQ(frames.front().bytes, first);
  ASSERT_EQ(1u, rows_.size());
  EXPECT_EQ(0, rows_[0].channel);
  EXPECT_EQ("01CH20240305100457.avi", rows_[0].name);
  EXPECT_EQ(path_, rows_[0].path);
  EXPECT_EQ(57, rows_[0].start.second);
}

TEST_F(RecordFileTest, AFileWithoutAKeyFrameIsDeletedAndLeavesNoRow) {
  auto file = NewFile();
  ASSERT_EQ(kAviOk, file->Open(path_, kAviCreateWrite));
  for (const Frame &f : SimulatorFrames())
    if (f.type != FRAME_TYPE_I) Write(*file, f);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(kAviOk, file->Close());
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_TRUE(rows_.empty());
}

TEST_F(RecordFileTest, AudioBeforeVideoIsStoredAndAudioShorterThanItsHeaderIsDropped) {
  const std::vector<Frame> &frames = SimulatorFrames();
  auto file = NewFile();
  ASSERT_EQ(kAviOk, file->Open(path_, kAviCreateWrite));
  std::vector<uint8_t> audio;
  for (const Frame &f : frames) {
    if (f.type != FRAME_TYPE_AUDIO) continue;
    EXPECT_EQ(kAviOk, file->WriteAudio(f.bytes.data(), static_cast<int>(f.bytes.size()), 0));
    // The stored audio is each block without its STREAM_FRAME_HEADER_SIZE header, so the
    // comparison covers payload only.
    audio.insert(audio.end(), f.bytes.begin() + STREAM_FRAME_HEADER_SIZE, f.bytes.end());
  }
  // Takes an audio block from either the second frame or the last frame; the lengths 0, 1 and one
  // short of the header are all refused.
  const std::vector<uint8_t> &block = frames[1].type == FRAME_TYPE_AUDIO ? frames[1].bytes : frames.back().bytes;
  for (int shortLength : {0, 1, STREAM_FRAME_HEADER_SIZE - 1})
    EXPECT_EQ(kAviInvalidArg, file->WriteAudio(block.data(), shortLength, 0)) << shortLength;
  EXPECT_EQ(kAviInvalidArg, file->WriteAudio(nullptr, 100, 0));
  for (const Frame &f : frames)
    if (f.type != FRAME_TYPE_AUDIO) Write(*file, f);
  ASSERT_EQ(kAviOk, file->Close());

  avi::Reader reader;
  ASSERT_EQ(avi::OpenResult::kOk, reader.Open(path_));
  ASSERT_EQ(audio.size(), reader.Stream(1).totalBytes);
  std::vector<uint8_t> stored(audio.size());
  EXPECT_EQ(audio.size(), reader.ReadStreamBytes(1, 0, stored.data(), stored.size()));
  EXPECT_EQ(audio, stored);
  // The audio header: 8000 samples of one byte a second, read in blocks of the blocks' size.
  EXPECT_EQ(1u, reader.Stream(1).header.sampleSize);
  EXPECT_EQ(8000u, reader.Stream(1).header.rate);
  // The buffer size suggested in the header equals the size of the first stored block.
  EXPECT_EQ(reader.Stream(1).samples.front().size, reader.Stream(1).header.suggestedBufferSize);
  ASSERT_EQ(20u, reader.Stream(1).format.size());
  avi::WaveFormat wave;
  ASSERT_TRUE(avi::ReadWaveFormat(reader.Stream(1).format.data(), reader.Stream(1).format.size(), wave));
  // Format tag 1, one channel, 8000 samples and 8000 bytes a second, block align 1, 8 bits, no
  // extra bytes.
  EXPECT_EQ((avi::WaveFormat{1, 1, 8000, 8000, 1, 8, 0}), wave);
}

TEST_F(RecordFileTest, FormatAndStateRules) {
  CAviFileObj file;
  int state = 5;
  // Before any audio format is set, the state reads -1.
  EXPECT_EQ(kAviOk, file.GetAudioState(state));
  EXPECT_EQ(-1, state);
  EXPECT_EQ(kAviInvalidArg, file.Open(path_, kAviCreateWrite));  // no formats
  EXPECT_EQ(kAviInvalidArg, file.SetVideoFormat(0, 720, 576, 25, 1));
  EXPECT_EQ(kAviInvalidArg, file.SetVideoFormat(kFccVideo, 0, 576, 25, 1));
  EXPECT_EQ(kAviInvalidArg, file.SetVideoFormat(kFccVideo, 720, 0, 25, 1));
  EXPECT_EQ(kAviInvalidArg, file.SetVideoFormat(kFccVideo, 720, 576, 25, 0));
  EXPECT_EQ(kAviOk, file.SetVideoFormat(kFccVideo, 720, 576, 25, 1));
  // Open needs both formats; a video format alone is refused.
  EXPECT_EQ(kAviInvalidArg, file.Open(path_, kAviCreateWrite));  // no audio format
  // Only audio format 0 is accepted.
  EXPECT_EQ(kAviInvalidArg, file.SetAudioFormat(1));
  EXPECT_EQ(kAviOk, file.SetAudioFormat(0));
  EXPECT_EQ(kAviOk, file.GetAudioState(state));
  EXPECT_EQ(0, state);
  const uint8_t packet[64] = {};
  // Writes are refused before Open, with the same result for video and audio.
  EXPECT_EQ(kAviInvalidArg, file.WriteVideo(packet, sizeof packet, 1, 0));  // not open
  EXPECT_EQ(kAviInvalidArg, file.WriteAudio(packet, sizeof packet, 0));
  EXPECT_EQ(kAviFail, file.Close());
  ASSERT_EQ(kAviOk, file.Open(path_, kAviCreateWrite));
  // The open file keeps its format.
  EXPECT_EQ(kAviOk, file.SetVideoFormat(kFccVideo, 352, 288, 12, 1));
  uint32_t handler = 0;
  int width = 0, height = 0, rate = 0, scale = 0;
  EXPECT_EQ(kAviOk, file.GetVideoInfo(handler, width, height, rate, scale));
  EXPECT_EQ(avi::kXvid, handler);
  EXPECT_EQ(720, width);
  EXPECT_EQ(576, height);
  EXPECT_EQ(25, rate);
  EXPECT_EQ(1, scale);
  // Another object never overwrites the file.
  auto second = NewFile();
  // An existing file is never reopened for writing by another object.
  EXPECT_EQ(kAviErrFileOpen, second->Open(path_, kAviCreateWrite));
  // Closed without video: deleted; the formats must be set again before the next open.
  EXPECT_EQ(kAviOk, file.Close());
  EXPECT_FALSE(std::filesystem::exists(path_));
  // Close clears both formats, so Open is refused until they are set again.
  EXPECT_EQ(kAviInvalidArg, file.Open(path_, kAviCreateWrite));
}

TEST_F(RecordFileTest, AFileAtItsSizeLimitRefusesFramesAndStaysPlayable) {
  uint64_t videoBytes = 0;
  for (const Frame &f : SimulatorFrames())
    if (f.type != FRAME_TYPE_AUDIO) videoBytes += f.bytes.size();
  // Half of the video bytes, so part of the stream must be refused.
  const uint64_t limit = videoBytes / 2;
  CAviFileObj file([this](const ClosedRecordFile &row) { rows_.push_back(row); }, limit);
  file.SetVideoFormat(kFccVideo, 720, 576, 25, 1);
  file.SetAudioFormat(0);
  ASSERT_EQ(kAviOk, file.Open(path_, kAviCreateWrite));
  int refused = 0;
  for (const Frame &f : SimulatorFrames()) {
    if (f.type == FRAME_TYPE_AUDIO) continue;
    const int result = file.WriteVideo(f.bytes.data(), static_cast<int>(f.bytes.size()), f.type == FRAME_TYPE_I, 0);
    // A frame over the limit returns kAviErrFileFull; every other frame must return kAviOk.
    if (result == kAviErrFileFull) ++refused;
    else EXPECT_EQ(kAviOk, result);
  }
  EXPECT_GT(refused, 0);
  ASSERT_EQ(kAviOk, file.Close());
  // The limit covers the whole file, headers and index included, and the file stays playable after
  // frames were refused.
  EXPECT_LE(std::filesystem::file_size(path_), limit);
  ExpectPlayableRecordFile(path_, false);
}

}  // namespace
}  // namespace station::test
