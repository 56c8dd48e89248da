// The file player as a host reaches it: libvexoplayer.so loaded by path on a manual clock, record
// files opened on a port (the station's AVI records, written by the station's writer from the
// shipped capture library's frames on the device simulator, and raw frame streams of both header
// forms), indexed by the port timer's ticks up to the index's completion line, measured, cut short
// or damaged, and closed while the indexing thread works.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

#include "media_fixtures.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "simulator_frames.h"
#include "station/record/avi_record_file.h"
#include "vexoplayer.h"

namespace vexoplay {
namespace {

using test::Bytes;

#define FILE_PLAYER_EXPORTS(X)                                                                          \
  X(Play_RealeseDDraw) X(Play_OpenFile) X(Play_CloseFile) X(Play_Play) X(Play_Stop) X(Play_SetSearchIndex) \
  X(Play_SetPlayedTime) X(Play_GetPlayedFrames) X(Play_GetFileTotalFrames) X(Play_GetFileTimeEx)         \
  X(Play_GetPictureSize)

struct Library {
  void *handle = dlopen(plat::ProgramFile("libvexoplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
#define DECLARE(n) decltype(&::n) n = handle ? reinterpret_cast<decltype(&::n)>(dlsym(handle, #n)) : nullptr;
  FILE_PLAYER_EXPORTS(DECLARE)
#undef DECLARE
  ~Library() {
    if (handle) {
      Play_RealeseDDraw();
      dlclose(handle);
    }
  }
};

// Waits for the library's line saying a port's index is complete (the indexing thread writes it
// when a pass first reaches the end of the file), moving the manual clock one tick at a time so
// each tick asks for one pass.
class IndexCompletion {
 public:
  IndexCompletion() {
    previous_ = plat::SetDebugOutputHook([this](std::string_view line) {
      std::lock_guard<std::mutex> hold(mutex_);
      log_ += line;
      log_ += '\n';
      changed_.notify_all();
    });
  }
  ~IndexCompletion() { plat::SetDebugOutputHook(previous_); }

  // The number of entries the completion line of port gives; -1 when no line came.
  long WaitFor(plat::ManualClock &clock, int port) {
    const std::string key = "Port " + std::to_string(port) + ": file index complete, ";
    for (int tick = 0; tick < 2000; ++tick) {
      clock.Advance(1);
      std::unique_lock<std::mutex> hold(mutex_);
      // The pass runs on the indexing thread; the wait is for its line, the limit only a guard.
      changed_.wait_for(hold, std::chrono::milliseconds(tick < 5 ? 2000 : 1),
                        [&] { return log_.find(key) != std::string::npos; });
      const size_t at = log_.find(key);
      if (at != std::string::npos) return std::stol(log_.substr(at + key.size()));
    }
    return -1;
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_;
  }

 private:
  plat::DebugHook previous_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string log_;
};

// A raw frame stream of ffmpeg's MPEG-4 frames, 40 ms apart, numbered from 5000, key frames every
// 10, with either header form.
Bytes RawStream(const std::vector<Bytes> &payloads, bool legacy) {
  Bytes file;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const uint8_t type = i % 10 == 0 ? 1 : 3;
    const auto seq = static_cast<uint32_t>(5000 + i), ts = static_cast<uint32_t>(100000 + 40 * i);
    const Bytes frame = legacy ? test::Frame393(payloads[i], type, seq, ts, 64, 48) : test::Frame400(payloads[i], type, seq, ts, 64, 48);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  return file;
}

std::string Ffprobe(const std::string &args) {
  std::string out;
  if (FILE *p = ::popen(("ffprobe -v error " + args).c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

class FilePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib_.handle, nullptr) << dlerror();
    payloads_ = test::FfmpegMpeg4Frames(folder_, 64, 48, 40, 10);
    ASSERT_EQ(payloads_.size(), 40u);
  }
  // The host's order: open, play, ticks on, the first time search positions the player.
  void OpenAndPosition(int port, const std::string &path) {
    ASSERT_EQ(lib_.Play_OpenFile(port, path.c_str()), 1) << path;
    ASSERT_EQ(lib_.Play_Play(port, nullptr), 1);
    ASSERT_EQ(lib_.Play_SetSearchIndex(port), 1);
    ASSERT_EQ(lib_.Play_SetPlayedTime(port, 0), 1);
    EXPECT_EQ(lib_.Play_GetPlayedFrames(port), 0u);
  }
  std::string StationAvi() {
    const std::string path = folder_.File("01CH20261213012000.avi");
    station::CAviFileObj file;
    EXPECT_EQ(station::kAviOk, file.SetVideoFormat(station::kFccVideo, 704, 576, 25, 1));
    file.SetAudioValues(8000, 1, 8);
    EXPECT_EQ(station::kAviOk, file.SetAudioFormat(0));
    EXPECT_EQ(station::kAviOk, file.Open(path, station::kAviCreateWrite));
    for (const station::test::Frame &f : station::test::SimulatorFrames()) {
      const int length = static_cast<int>(f.bytes.size());
      if (f.type == FRAME_TYPE_AUDIO)
        EXPECT_EQ(station::kAviOk, file.WriteAudio(f.bytes.data(), length, 0));
      else
        EXPECT_EQ(station::kAviOk, file.WriteVideo(f.bytes.data(), length, f.type == FRAME_TYPE_I ? 1 : 0, 0));
    }
    EXPECT_EQ(station::kAviOk, file.Close());
    return path;
  }

  IndexCompletion completion_;  // before the library: it logs from load on
  plat::ScopedManualClock clock_;
  Library lib_;
  test::TempFolder folder_;
  std::vector<Bytes> payloads_;
};

TEST_F(FilePlayer, RawStreamsOfBothHeaderFormsAreIndexedAndMeasured) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "24-byte headers" : "28-byte headers");
    const std::string path = folder_.File(legacy ? "legacy.mp4" : "stream.mp4");
    test::WriteAll(path, RawStream(payloads_, legacy));
    const int port = legacy ? 4 : 3;
    // Measured from the first and the last frame, before any index: milliseconds.
    EXPECT_EQ(lib_.Play_GetFileTimeEx(path.c_str()), 39u * 40);
    OpenAndPosition(port, path);
    // Until the index is complete, the count is the one predicted from the frame numbers.
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(port), 39u);
    EXPECT_EQ(completion_.WaitFor(clock_.clock(), port), 40) << completion_.Text();
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(port), 40u);
    int width = 0, height = 0;
    EXPECT_EQ(lib_.Play_GetPictureSize(port, &width, &height), 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(lib_.Play_CloseFile(port), 1);
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(port), 0u);
  }
}

TEST_F(FilePlayer, StationRecordMatchesFfprobe) {
  const std::string path = StationAvi();
  const std::vector<station::test::Frame> &frames = station::test::SimulatorFrames();
  const unsigned long videoPackets =
      std::stoul(Ffprobe("-select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + path));
  const unsigned long audioPackets =
      std::stoul(Ffprobe("-select_streams a -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + path));
  const double seconds = std::stod(Ffprobe("-show_entries format=duration -of csv=p=0 " + path));
  EXPECT_EQ(videoPackets + audioPackets, frames.size());
  // Whole seconds for an AVI.
  EXPECT_EQ(lib_.Play_GetFileTimeEx(path.c_str()), static_cast<uint32_t>(seconds));

  OpenAndPosition(7, path);
  // An AVI is positioned by frame number: a time search restarts it at its start.
  EXPECT_EQ(lib_.Play_SetPlayedTime(7, 1000), 1);
  EXPECT_EQ(lib_.Play_GetPlayedFrames(7), 0u);
  // Every video frame and every audio block between and after them gets its entry (the audio
  // blocks before the first video frame have no sequence gap to stand in).
  unsigned long leadingAudio = 0;
  while (leadingAudio < frames.size() && frames[leadingAudio].type == FRAME_TYPE_AUDIO) ++leadingAudio;
  const long expected = static_cast<long>(videoPackets + audioPackets - leadingAudio);
  const long completed = completion_.WaitFor(clock_.clock(), 7);
  EXPECT_EQ(completed, expected) << completion_.Text();
  EXPECT_EQ(lib_.Play_GetFileTotalFrames(7), static_cast<uint32_t>(completed));
  // The picture size is the frames' own (the AVI header's is the writer's setting).
  const Bytes &lastVideo = std::find_if(frames.rbegin(), frames.rend(), [](const station::test::Frame &f) {
                             return f.type != FRAME_TYPE_AUDIO;
                           })->bytes;
  int width = 0, height = 0;
  EXPECT_EQ(lib_.Play_GetPictureSize(7, &width, &height), 1);
  EXPECT_EQ(width, plat::GetLe16(lastVideo.data() + 20));
  EXPECT_EQ(height, plat::GetLe16(lastVideo.data() + 22));

}

TEST_F(FilePlayer, FilesThatCannotBeOpenedAreRefused) {
  const std::string notStream = folder_.File("text.mp4");
  test::WriteAll(notStream, Bytes(100, 'x'));
  const std::string empty = folder_.File("empty.mp4");
  test::WriteAll(empty, Bytes());
  const std::string notAvi = folder_.File("text.avi");
  test::WriteAll(notAvi, Bytes(100, 'x'));
  const std::string other = folder_.File("stream.dat");
  test::WriteAll(other, RawStream(payloads_, false));
  for (const std::string &path : {notStream, empty, notAvi, other, folder_.File("missing.mp4")}) {
    EXPECT_EQ(lib_.Play_OpenFile(9, path.c_str()), 0) << path;
    EXPECT_EQ(lib_.Play_GetFileTimeEx(path.c_str()), 0u) << path;
  }
}

// Cut in the middle of a frame, or with a damaged stretch: no read beyond what is there (the
// sanitizer watches), the damage skipped byte by byte, the whole frames indexed.
TEST_F(FilePlayer, CutAndDamagedRawStreamsIndexWhatIsThere) {
  const Bytes whole = RawStream(payloads_, false);
  size_t tenth = 0;
  for (size_t i = 0; i < 10; ++i) tenth += payloads_[i].size() + 28;
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tenth + 40));
  Bytes damaged = whole;
  for (size_t i = tenth; i < tenth + 10; ++i) damaged[i] = 0xFF;  // frame 10's header
  Bytes lying = whole;
  plat::PutLe32(lying.data() + tenth + 4, 0x7FFFFFF0u);  // frame 10 says it is huge
  lying[tenth + 8] = static_cast<uint8_t>(lying[tenth + 4] + lying[tenth + 24]);
  struct Case {
    const char *name;
    Bytes bytes;
    long entries;
    uint32_t ms;  // measured
  } cases[] = {
      // The last frame's header is whole, its payload not (yet): indexed, as a file still being
      // written is; reading its payload is left to playback, which checks the file's end.
      {"cut in a payload", cut, 11, 10 * 40},
      {"damaged header", damaged, 39, 39 * 40},
      {"lying length", lying, 11, 39 * 40},
  };
  int port = 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.File(std::string(c.name) + ".mp4");
    test::WriteAll(path, c.bytes);
    EXPECT_EQ(lib_.Play_GetFileTimeEx(path.c_str()), c.ms);
    OpenAndPosition(port, path);
    EXPECT_EQ(completion_.WaitFor(clock_.clock(), port), c.entries) << completion_.Text();
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(port), static_cast<uint32_t>(c.entries));
    ++port;
  }
}

// Closing and stopping while the indexing thread works (ticks under way) end both threads first.
TEST_F(FilePlayer, CloseWhileIndexingIsSafe) {
  std::vector<Bytes> many;
  for (int i = 0; i < 50; ++i) many.insert(many.end(), payloads_.begin(), payloads_.end());
  const std::string path = folder_.File("long.mp4");
  test::WriteAll(path, RawStream(many, false));
  for (int round = 0; round < 20; ++round) {
    OpenAndPosition(30, path);
    for (int tick = 0; tick < round % 4; ++tick) clock_->Advance(1);
    if (round % 2) EXPECT_EQ(lib_.Play_Stop(30), 1);
    EXPECT_EQ(lib_.Play_CloseFile(30), 1);
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(30), 0u);
  }
}

}  // namespace
}  // namespace vexoplay
