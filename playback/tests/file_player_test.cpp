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
#include "platform/audio_out.h"
#include "platform/debug_output.h"
#include "platform/headless_target.h"
#include "platform/window_handles.h"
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
  X(Play_GetPictureSize) X(Play_Pause) X(Play_OneByOne) X(Play_OneByOneBack) X(Play_SetCurrentFrameNum)       \
  X(Play_SetPlayPosEx) X(Play_Set_Speed) X(Play_SetFileEndMsg) X(Play_SetDecCallBack) X(Play_PlaySound)    \
  X(Play_GetPlayedTime) X(Play_GetFileTime) X(Play_GetCurrentFrameRate) X(Play_RefreshPlay) X(Play_Fast) X(Play_Slow)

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
    });
  }
  ~IndexCompletion() { plat::SetDebugOutputHook(previous_); }

  // The number of entries the completion line of port gives; -1 when no line came.
  long WaitFor(plat::ManualClock &clock, int port) {
    const std::string key = "Port " + std::to_string(port) + ": file index complete, ";
    for (int tick = 0; tick < 2000; ++tick) {
      clock.Advance(1);
      // The pass runs on the indexing thread, which rests again once it has run (the limit only
      // guards against a hung thread).
      if (!clock.AwaitIdle(std::chrono::seconds(20))) return -1;
      std::lock_guard<std::mutex> hold(mutex_);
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

// The 40-frame raw stream damaged three ways at frame 10: cut 40 bytes into it, its header
// overwritten, and its length claiming far more than the file holds (with a matching check byte).
struct DamagedRaw {
  Bytes cut, damaged, lying;
};
DamagedRaw DamagedRawStreams(const std::vector<Bytes> &payloads) {
  const Bytes whole = RawStream(payloads, false);
  size_t tenth = 0;
  for (size_t i = 0; i < 10; ++i) tenth += payloads[i].size() + 28;
  DamagedRaw d{Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tenth + 40)), whole, whole};
  for (size_t i = tenth; i < tenth + 10; ++i) d.damaged[i] = 0xFF;
  plat::PutLe32(d.lying.data() + tenth + 4, 0x7FFFFFF0u);
  d.lying[tenth + 8] = static_cast<uint8_t>(d.lying[tenth + 4] + d.lying[tenth + 24]);
  return d;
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
  // The simulator's frames as the station records them; without sound (the station's default)
  // the audio blocks are left out, and their sequence numbers with them.
  std::string StationAvi(bool withSound = true) {
    const std::string path = folder_.File(withSound ? "01CH20261213012000.avi" : "02CH20261213012000.avi");
    station::CAviFileObj file;
    EXPECT_EQ(station::kAviOk, file.SetVideoFormat(station::kFccVideo, 704, 576, 25, 1));
    file.SetAudioValues(8000, 1, 8);
    EXPECT_EQ(station::kAviOk, file.SetAudioFormat(0));
    EXPECT_EQ(station::kAviOk, file.Open(path, station::kAviCreateWrite));
    for (const station::test::Frame &f : station::test::SimulatorFrames()) {
      const int length = static_cast<int>(f.bytes.size());
      if (f.type != FRAME_TYPE_AUDIO) {
        EXPECT_EQ(station::kAviOk, file.WriteVideo(f.bytes.data(), length, f.type == FRAME_TYPE_I ? 1 : 0, 0));
      } else if (withSound) {
        EXPECT_EQ(station::kAviOk, file.WriteAudio(f.bytes.data(), length, 0));
      }
    }
    EXPECT_EQ(station::kAviOk, file.Close());
    return path;
  }

  IndexCompletion completion_;  // before the library: it logs from load on
  plat::ScopedManualClock clock_;
  plat::ScopedAudioRecording speaker_;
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

// A record made without sound has only its pictures, numbered with gaps where the capture's
// audio blocks were. From the open on, the frame count and the file's time are those the complete
// index reaches, so a seek by a share of the count lands at that share of the file's time (a count
// taken from the sequence numbers alone sent it about two and a half times too far).
TEST_F(FilePlayer, ARecordWithoutSoundCountsOnlyItsPictures) {
  const std::string path = StationAvi(false);
  const std::vector<station::test::Frame> &frames = station::test::SimulatorFrames();
  const auto pictures = static_cast<uint32_t>(std::count_if(
      frames.begin(), frames.end(), [](const station::test::Frame &f) { return f.type != FRAME_TYPE_AUDIO; }));
  OpenAndPosition(8, path);
  const uint32_t atOpen = lib_.Play_GetFileTotalFrames(8), timeAtOpen = lib_.Play_GetFileTime(8);
  EXPECT_EQ(atOpen, pictures);
  EXPECT_EQ(completion_.WaitFor(clock_.clock(), 8), static_cast<long>(pictures)) << completion_.Text();
  EXPECT_EQ(lib_.Play_GetFileTotalFrames(8), atOpen);
  EXPECT_EQ(lib_.Play_GetFileTime(8), timeAtOpen);
  EXPECT_GT(timeAtOpen, 0u);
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
  const auto [cut, damaged, lying] = DamagedRawStreams(payloads_);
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
    if (round % 2) {
      EXPECT_EQ(lib_.Play_Stop(30), 1);
    }
    EXPECT_EQ(lib_.Play_CloseFile(30), 1);
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(30), 0u);
  }
}

// ---- Playing ------------------------------------------------------------------------------------

// The host's window for the end-of-file message: counts what is posted to it.
struct EndWindow : plat::Window {
  EndWindow() : handle(plat::RegisterWindow(*this)) {}
  ~EndWindow() override { plat::UnregisterWindow(handle); }
  bool PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t) override {
    if (msg == kMessage && wParam == expectedPort) ++posted;
    return true;
  }
  static constexpr uint32_t kMessage = 0x8123;
  plat::WindowHandle handle;
  uintptr_t expectedPort = 0;
  std::atomic<int> posted{0};
};

std::atomic<int> decodedPictures{0};
void CountPicture(int, const uint8_t *, int, const PlayDecodedFrameInfo *, intptr_t, intptr_t) { ++decodedPictures; }

// Counts the pictures handed over, with the tick of the last, so a test can wait for a count
// without spinning; while hold is set, the player thread stops in the hand-over (holding the
// player lock, as a slow host would) until the test lets go.
struct PictureGate {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  uint32_t lastTick = 0;
  bool hold = false;
  bool holding = false;
  // Whether the count reached n (the limit is a safety net against a hung thread).
  bool WaitForCount(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  bool WaitUntilHolding() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return holding; });
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    hold = on;
    changed.notify_all();
  }
};
PictureGate gate;
void GatePicture(int, const uint8_t *, int, const PlayDecodedFrameInfo *, intptr_t, intptr_t) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  ++gate.count;
  gate.lastTick = plat::TickCount();
  gate.holding = gate.hold;
  gate.changed.notify_all();
  gate.changed.wait(lock, [] { return !gate.hold; });
  gate.holding = false;
}

using test::WaitFor;

// 8-bit PCM, mono, 8 kHz: the raw stream's audio frames.
constexpr uint16_t kPcmMono8 = 1 | (8 << 8);

class FilePlayback : public FilePlayer {
 protected:
  void SetUp() override {
    FilePlayer::SetUp();
    decodedPictures = 0;
    ASSERT_EQ(lib_.Play_SetDecCallBack(0, &CountPicture), 1);
  }
  void TearDown() override {
    lib_.Play_SetDecCallBack(0, nullptr);
    gate.Hold(false);
  }
  // Opens a raw stream of the 40 frames, positions it, and waits until its index is complete.
  void OpenIndexed(int port) {
    const std::string path = folder_.File("play" + std::to_string(port) + ".mp4");
    test::WriteAll(path, RawStream(payloads_, false));
    OpenAndPosition(port, path);
    ASSERT_EQ(completion_.WaitFor(clock_.clock(), port), 40) << completion_.Text();
  }
  uint32_t Played(int port) { return lib_.Play_GetPlayedFrames(port); }
  // The host's order for a record played into a window with its sound and its end reported:
  // end window, sound port, open, play, ticks on, the first time search.
  void OpenToPlayWithSound(int port, const std::string &path, plat::WindowHandle window, EndWindow &end) {
    end.expectedPort = static_cast<uintptr_t>(port);
    ASSERT_EQ(lib_.Play_SetFileEndMsg(port, end.handle, EndWindow::kMessage), 1);
    ASSERT_EQ(lib_.Play_PlaySound(port), 1);
    ASSERT_EQ(lib_.Play_OpenFile(port, path.c_str()), 1);
    ASSERT_EQ(lib_.Play_Play(port, window), 1);
    ASSERT_EQ(lib_.Play_SetSearchIndex(port), 1);
    ASSERT_EQ(lib_.Play_SetPlayedTime(port, 0), 1);
  }
  // One tick at a time until the port has played frames entries. The player plays at most one
  // entry a wake-up and times the next from it, and steps asked for while one runs merge: how many
  // ticks that takes depends on how often its thread runs, so no tick count bounds it.
  bool TickUntilPlayed(int port, uint32_t frames) {
    return TickUntil([&] { return Played(port) >= frames; });
  }
  // Ticks until done() holds, each tick once every thread it woke (the player, the indexing
  // thread, the sound output's) rests again, so time never runs ahead of a thread the machine
  // schedules late: a sound output whose played blocks were not taken back yet drops samples. The
  // limits only guard against a hung thread.
  template <typename Predicate>
  bool TickUntil(Predicate done) {
    for (int tick = 0; tick < 100000; ++tick) {
      if (done()) return true;
      clock_->Advance(1);
      if (!clock_->AwaitIdle(std::chrono::seconds(20))) return false;
    }
    return done();
  }
  // Ticks that must not play anything. Each waits for the threads it woke, so a wake-up still
  // pending cannot play an entry after the check, under whatever command the test gives next.
  void TickIdle(int port, int ticks) {
    const uint32_t before = Played(port);
    const int pictures = decodedPictures;
    for (int tick = 0; tick < ticks; ++tick) {
      clock_->Advance(1);
      ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
    }
    EXPECT_EQ(Played(port), before);
    EXPECT_EQ(decodedPictures, pictures);
  }
};

// A station record of the 40 frames with a PCM block of 160 bytes 20 ms after each (video and
// audio entries alternate); audio gets every block's bytes in order.
Bytes RecordWithSound(const std::vector<Bytes> &payloads, Bytes &audio, Bytes &elementary) {
  Bytes file;
  uint32_t seq = 5000;
  for (size_t i = 0; i < payloads.size(); ++i) {
    const auto ts = static_cast<uint32_t>(100000 + 40 * i);
    const Bytes video = test::Frame400(payloads[i], i % 10 == 0 ? 1 : 3, seq++, ts, 64, 48);
    Bytes pcm(160);
    for (size_t b = 0; b < pcm.size(); ++b) pcm[b] = static_cast<uint8_t>(i * 7 + b);
    const Bytes block = test::Frame400(pcm, 4, seq++, ts + 20, kPcmMono8, 8000, 50);
    file.insert(file.end(), video.begin(), video.end());
    file.insert(file.end(), block.begin(), block.end());
    elementary.insert(elementary.end(), payloads[i].begin(), payloads[i].end());
    audio.insert(audio.end(), pcm.begin(), pcm.end());
  }
  return file;
}

// A station record (video frames with PCM blocks between them) plays in real time to its end:
// every picture handed over and drawn, ffprobe's frame count of them, every audio block on the
// sound port's output, and the end-of-file message posted once, however long the host keeps
// the player playing at the end. The port timer wakes for the entries, not every millisecond.
TEST_F(FilePlayback, RecordPlaysToItsEndOnceWithPicturesAndSound) {
  Bytes stream, audio;
  const Bytes file = RecordWithSound(payloads_, audio, stream);
  const std::string path = folder_.File("record.mp4"), elementary = folder_.File("record.m4v");
  test::WriteAll(path, file);
  test::WriteAll(elementary, stream);
  const unsigned long frames = std::stoul(
      Ffprobe("-count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " + elementary));
  ASSERT_EQ(frames, payloads_.size());

  plat::HeadlessVideoTarget video({64, 48});
  EndWindow end;
  ASSERT_NO_FATAL_FAILURE(OpenToPlayWithSound(2, path, video.Handle(), end));
  const uint32_t start = plat::TickCount();
  const uint64_t firedBefore = clock_->FiredTimers();
  ASSERT_TRUE(TickUntil([&] { return end.posted != 0; }));
  EXPECT_EQ(end.posted, 1);
  // The last video frame is due 39 x 40 ms after the first; the audio after it 20 ms later.
  const uint32_t elapsed = plat::TickCount() - start;
  EXPECT_GE(elapsed, 39u * 40 + 20);
  // An entry every 20 ms: its visit and the one after it, and two visits per indexing pass every
  // 40 ms once the index is complete: about 150 a second, where a 1 ms timer made 1000.
  EXPECT_LT(clock_->FiredTimers() - firedBefore, elapsed / 4);
  EXPECT_EQ(Played(2), 80u);
  EXPECT_EQ(decodedPictures, static_cast<int>(frames));
  EXPECT_TRUE(video.WaitForPresentations(static_cast<int>(frames)));
  EXPECT_EQ(video.Presentations(), static_cast<int>(frames));
  EXPECT_EQ(speaker_.recording().Bytes(), audio);
  plat::WaveFormat format;
  ASSERT_TRUE(speaker_.recording().LastFormat(format));
  EXPECT_EQ(format.samplesPerSecond, 8000u);
  // At the end nothing is due: the timer only makes the indexing passes that look for more.
  const uint64_t firedAtEnd = clock_->FiredTimers();
  for (int tick = 0; tick < 500; ++tick) clock_->Advance(1);
  EXPECT_EQ(end.posted, 1);
  EXPECT_LE(clock_->FiredTimers() - firedAtEnd, 2u * (500 / 40 + 1));
  // The queries at the end: played time is 0 past the last entry; the file's time and rate.
  EXPECT_EQ(lib_.Play_GetPlayedTime(2), 0u);
  EXPECT_EQ(lib_.Play_GetFileTime(2), 39u * 40 + 20);
  // The rate from the video frames among the first 50 entries: 24 x 40 ms over 25 frames.
  EXPECT_EQ(lib_.Play_GetCurrentFrameRate(2), 1000u / (24 * 40 / 25));
  // Refresh draws the last picture again without handing it over.
  const int pictures = decodedPictures;
  EXPECT_EQ(lib_.Play_RefreshPlay(2), 1);
  EXPECT_TRUE(video.WaitForPresentations(static_cast<int>(frames) + 1));
  EXPECT_EQ(decodedPictures, pictures);
  EXPECT_EQ(lib_.Play_CloseFile(2), 1);
}

// Single steps through the record with sound, from a paused player and straight out of playing
// (paused and stepped while the timer waits for the next entry's due tick): each step shows
// exactly one picture, and none follows however long time runs on; every audio block stepped
// over is played once. Resumed, the record plays to its end with all its sound.
TEST_F(FilePlayback, EachSingleStepShowsExactlyOnePictureAndTheRecordStillPlaysToItsEnd) {
  Bytes stream, audio;
  const std::string path = folder_.File("steps.mp4");
  test::WriteAll(path, RecordWithSound(payloads_, audio, stream));
  plat::HeadlessVideoTarget video({64, 48});
  EndWindow end;
  ASSERT_NO_FATAL_FAILURE(OpenToPlayWithSound(3, path, video.Handle(), end));
  ASSERT_EQ(completion_.WaitFor(clock_.clock(), 3), 80) << completion_.Text();
  ASSERT_TRUE(TickUntil([&] { return decodedPictures >= 2; }));
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    const bool fromPlaying = step % 2 == 1;
    if (fromPlaying) {
      // Playing, a few ticks past a picture: the timer sleeps until the next entry falls due.
      ASSERT_EQ(lib_.Play_Pause(3, 1), 1);
      const int shown = decodedPictures;
      ASSERT_TRUE(TickUntil([&] { return decodedPictures > shown; }));
      for (int tick = 0; tick < 5; ++tick) {
        clock_->Advance(1);
        ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
      }
    }
    ASSERT_EQ(lib_.Play_Pause(3, 0), 1);
    const int decoded = decodedPictures, presented = video.Presentations();
    ASSERT_EQ(lib_.Play_OneByOne(3), 1);
    ASSERT_TRUE(TickUntil([&] { return decodedPictures > decoded; }));
    // Past where the next two entries would have fallen due.
    for (int tick = 0; tick < 200; ++tick) {
      clock_->Advance(1);
      ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
    }
    EXPECT_EQ(decodedPictures, decoded + 1);
    EXPECT_TRUE(video.WaitForPresentations(presented + 1));
    EXPECT_EQ(video.Presentations(), presented + 1);
  }
  ASSERT_EQ(lib_.Play_Pause(3, 1), 1);
  ASSERT_TRUE(TickUntil([&] { return end.posted != 0; }));
  EXPECT_EQ(Played(3), 80u);
  EXPECT_EQ(decodedPictures, 40);
  EXPECT_EQ(speaker_.recording().Bytes(), audio);
  EXPECT_EQ(lib_.Play_CloseFile(3), 1);
}

// The station's AVI record of the simulator's frames plays to its end: every video frame ffprobe
// decodes is handed over once, and the end message comes once.
TEST_F(FilePlayback, StationRecordPlaysEveryDecodableFrame) {
  const std::string path = StationAvi();
  const unsigned long frames = std::stoul(
      Ffprobe("-count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " + path));
  ASSERT_GT(frames, 10u);
  EndWindow end;
  end.expectedPort = 9;
  ASSERT_EQ(lib_.Play_SetFileEndMsg(9, end.handle, EndWindow::kMessage), 1);
  OpenAndPosition(9, path);
  // Ticks until the end message comes: time must not run ahead of the player thread and stop
  // there, or the thread would have no tick left to play the rest on.
  ASSERT_TRUE(TickUntil([&] { return end.posted != 0; }));
  EXPECT_EQ(end.posted, 1);
  EXPECT_EQ(decodedPictures, static_cast<int>(frames));
  for (int tick = 0; tick < 100; ++tick) clock_->Advance(1);
  EXPECT_EQ(end.posted, 1);
}

// Frames per manual second at each speed step: a frame 40 ms after the last is due after 40 / s
// ms (rounded up to whole ticks) for s > 1 and after 40 x |s| ms for s < -1.
TEST_F(FilePlayback, SpeedStepsPaceTheFrames) {
  struct Case {
    int step;
    uint32_t interval;  // ticks from one frame to the next
    int presses = 0;    // reach the step by Fast (> 0) or Slow (< 0) from 0 instead
  } cases[] = {{0, 40}, {1, 40}, {-1, 40}, {2, 20}, {3, 14}, {4, 10}, {-2, 80}, {-4, 160}, {4, 10, 4}, {-3, 120, -3}};
  int port = 40;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " by " << c.presses << " presses");
    OpenIndexed(port);
    ASSERT_EQ(lib_.Play_Set_Speed(port, c.presses ? 0 : c.step), 1);
    for (int i = 0; i < std::abs(c.presses); ++i) ASSERT_EQ(c.presses > 0 ? lib_.Play_Fast(port) : lib_.Play_Slow(port), 1);
    ASSERT_EQ(lib_.Play_SetCurrentFrameNum(port, 0), 1);
    clock_->Advance(1);
    ASSERT_TRUE(WaitFor([&] { return Played(port) == 1; }));
    for (uint32_t ms = 1; ms <= 320; ++ms) {
      clock_->Advance(1);
      const uint32_t expected = 1 + ms / c.interval;
      ASSERT_TRUE(WaitFor([&] { return Played(port) >= expected; })) << ms;
    }
    EXPECT_EQ(Played(port), 1 + 320 / c.interval);
    EXPECT_EQ(lib_.Play_CloseFile(port), 1);
    ++port;
  }
}

// Starts the player's schedule again from a known tick: seeks port to entry 0 and plays it, pauses
// and resumes at once. Entry n then falls due 40 x n ms after the resume, whose tick it returns;
// pictures handed over are counted by the gate.
uint32_t RestartAtFirstEntry(Library &lib, plat::ManualClock &clock, int port) {
  EXPECT_EQ(lib.Play_Pause(port, 0), 1);  // no picture of the schedule before comes after this
  const int before = gate.Count();
  EXPECT_EQ(lib.Play_SetCurrentFrameNum(port, 0), 1);
  // The seek plays entry 0 on the next tick (or at once on a step already asked for); the next
  // entry is only due 40 ms after it. Each tick waits until the threads it woke rest again: a
  // player thread the machine runs late would otherwise see time already past entry 1's due tick
  // once it has shown entry 0, and show entry 1 too.
  for (int tick = 0; tick < 1000 && gate.Count() == before; ++tick) {
    EXPECT_TRUE(clock.AwaitIdle(std::chrono::seconds(20)));
    if (gate.Count() > before) break;
    clock.Advance(1);
  }
  EXPECT_TRUE(clock.AwaitIdle(std::chrono::seconds(20)));
  EXPECT_GT(gate.Count(), before);
  EXPECT_EQ(lib.Play_Pause(port, 0), 1);  // lets the step that showed it end
  EXPECT_EQ(lib.Play_GetPlayedFrames(port), 1u);
  EXPECT_EQ(lib.Play_Pause(port, 1), 1);
  return plat::TickCount();
}

// Wake-ups come late (time reaches the player 3 to 19 ms at a time, so it gets to each picture up
// to 18 ms after it fell due) for a whole simulated minute: the pictures keep the record's time,
// one every 40 ms, and at every moment exactly the pictures due by then were shown: 1500 in the
// minute. Timed from when each was shown, the late wake-ups added up and fewer came.
TEST_F(FilePlayback, LateWakeUpsDoNotSlowTheRecordOverAMinute) {
  std::vector<Bytes> many;
  for (int i = 0; i < 40; ++i) many.insert(many.end(), payloads_.begin(), payloads_.end());
  const std::string path = folder_.File("minute.mp4");
  test::WriteAll(path, RawStream(many, false));
  ASSERT_EQ(lib_.Play_SetDecCallBack(0, &GatePicture), 1);
  plat::HeadlessVideoTarget video({64, 48});
  OpenAndPosition(11, path);
  ASSERT_EQ(completion_.WaitFor(clock_.clock(), 11), 1600) << completion_.Text();
  ASSERT_EQ(lib_.Play_Play(11, video.Handle()), 1);
  const uint32_t start = RestartAtFirstEntry(lib_, clock_.clock(), 11);
  const int shownBefore = gate.Count(), presentedBefore = video.Presentations();
  const uint32_t steps[] = {3, 17, 11, 19, 7, 13};
  uint32_t elapsed = 0;
  for (size_t i = 0; elapsed < 60000; ++i) {
    const uint32_t step = std::min(steps[i % std::size(steps)], 60000 - elapsed);
    clock_->Advance(step);
    elapsed += step;
    const int expected = shownBefore + static_cast<int>(elapsed / 40);
    ASSERT_TRUE(gate.WaitForCount(expected)) << "fewer pictures than the record's time after " << elapsed << " ms";
    ASSERT_EQ(gate.Count(), expected) << elapsed;
  }
  EXPECT_EQ(plat::TickCount() - start, 60000u);
  EXPECT_EQ(gate.Count() - shownBefore, 1500);
  ASSERT_EQ(lib_.Play_Pause(11, 0), 1);  // lets the step that showed the last one end
  EXPECT_EQ(Played(11), 1501u);
  EXPECT_TRUE(video.WaitForPresentations(presentedBefore + 1500));
  EXPECT_EQ(lib_.Play_CloseFile(11), 1);
}

// One wake-up late by L ms (the player thread is held in the hand-over of the picture before,
// while time passes the next one's due tick): up to half a picture interval the lateness is
// absorbed and the picture after keeps the record's time; beyond it the lateness is not made up,
// so the picture after comes a whole interval after the late one, never at once with it.
TEST_F(FilePlayback, OneLateWakeUpIsAbsorbedOrDroppedNeverMadeUp) {
  ASSERT_EQ(lib_.Play_SetDecCallBack(0, &GatePicture), 1);
  OpenIndexed(12);
  struct Case {
    uint32_t late;
    uint32_t third;  // ticks from the resume to entry 3's picture
  } cases[] = {{1, 120}, {15, 120}, {20, 120}, {21, 80 + 21 + 40}, {30, 80 + 30 + 40}, {100, 80 + 100 + 40}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.late << " ms late");
    const uint32_t resumed = RestartAtFirstEntry(lib_, clock_.clock(), 12);
    const int shown = gate.Count();
    // Entry 1 on time at 40, held there while entry 2's due tick (80) passes by the lateness.
    clock_->Advance(39);
    gate.Hold(true);
    clock_->Advance(1);
    ASSERT_TRUE(gate.WaitUntilHolding());
    EXPECT_EQ(gate.lastTick - resumed, 40u);
    clock_->Advance(40 + c.late);
    gate.Hold(false);
    // Entry 2 comes as soon as the thread is let go: its wake-up is the late one.
    ASSERT_TRUE(gate.WaitForCount(shown + 2));
    EXPECT_EQ(gate.lastTick - resumed, 80 + c.late);
    clock_->Advance(c.third - 1 - (plat::TickCount() - resumed));
    EXPECT_EQ(gate.Count(), shown + 2);
    clock_->Advance(1);
    ASSERT_TRUE(gate.WaitForCount(shown + 3)) << "entry 3 not shown at " << c.third;
    EXPECT_EQ(gate.lastTick - resumed, c.third);
    EXPECT_EQ(gate.Count(), shown + 3);
  }
  EXPECT_EQ(lib_.Play_CloseFile(12), 1);
}

// A recording with a 30-second gap plays the frame after the gap one tick after the one before.
TEST_F(FilePlayback, GapsInTheRecordingAreNotWaitedOut) {
  Bytes file;
  for (size_t i = 0; i < 20; ++i) {
    const auto ts = static_cast<uint32_t>(100000 + 40 * i + (i >= 10 ? 30000 : 0));
    const Bytes frame = test::Frame400(payloads_[i], i % 10 == 0 ? 1 : 3, static_cast<uint32_t>(5000 + i), ts, 64, 48);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  const std::string path = folder_.File("gap.mp4");
  test::WriteAll(path, file);
  OpenAndPosition(5, path);
  ASSERT_EQ(completion_.WaitFor(clock_.clock(), 5), 20) << completion_.Text();
  ASSERT_EQ(lib_.Play_SetCurrentFrameNum(5, 9), 1);  // decoded from key frame 0
  ASSERT_TRUE(TickUntilPlayed(5, 10));
  clock_->Advance(1);
  EXPECT_TRUE(WaitFor([&] { return Played(5) == 11; }));
}

// Pause holds the pictures; one frame forward, and step back from a key frame, land on their
// frames and end paused.
TEST_F(FilePlayback, PauseStepForwardAndBackLandOnTheirFrames) {
  OpenIndexed(6);
  ASSERT_EQ(lib_.Play_SetCurrentFrameNum(6, 25), 1);
  ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));  // what the seek woke has run
  EXPECT_EQ(Played(6), 20u);  // from the key frame before it
  EXPECT_EQ(lib_.Play_GetPlayedTime(6), 20u * 40);
  ASSERT_TRUE(TickUntilPlayed(6, 24));
  ASSERT_EQ(lib_.Play_Pause(6, 0), 1);
  TickIdle(6, 200);
  ASSERT_EQ(lib_.Play_Pause(6, 1), 1);
  ASSERT_TRUE(TickUntilPlayed(6, 25));
  // One frame forward: the next one is shown and the player pauses again.
  ASSERT_EQ(lib_.Play_OneByOne(6), 1);
  ASSERT_TRUE(TickUntilPlayed(6, 26));
  TickIdle(6, 200);
  // Step back 2 from entry 26: decoded from key frame 20, ends paused after showing entry 23.
  const int before = decodedPictures;
  ASSERT_EQ(lib_.Play_OneByOneBack(6, 2), 1);
  ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
  EXPECT_EQ(Played(6), 20u);
  ASSERT_TRUE(TickUntilPlayed(6, 24));
  EXPECT_EQ(decodedPictures, before + 4);
  TickIdle(6, 200);
  // Back past entry 0 goes to entry 0; Play resumes from where the player stands.
  ASSERT_EQ(lib_.Play_OneByOneBack(6, 100), 1);
  ASSERT_TRUE(TickUntilPlayed(6, 1));
  TickIdle(6, 100);
  EXPECT_EQ(Played(6), 1u);
  ASSERT_EQ(lib_.Play_Play(6, nullptr), 1);
  ASSERT_TRUE(TickUntilPlayed(6, 2));
}

// Closing a file while its player thread steps through it (a step falls due as the close comes):
// the close ends the thread and leaves the port empty, round after round.
TEST_F(FilePlayback, CloseWhilePlayingEndsThePlayer) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    OpenIndexed(7);
    ASSERT_TRUE(TickUntilPlayed(7, 3));
    clock_->Advance(40);
    EXPECT_EQ(lib_.Play_CloseFile(7), 1);
    EXPECT_EQ(lib_.Play_GetFileTotalFrames(7), 0u);
    TickIdle(7, 40);
  }
}

// Seeks by ratio and by time (once the index is complete: the average interval, 39 ms here)
// land on the key frame before the entry; a seek that finds no entry changes nothing.
TEST_F(FilePlayback, SeeksByRatioAndTimeLandOnTheKeyFrameBefore) {
  OpenIndexed(8);
  ASSERT_EQ(lib_.Play_Pause(8, 0), 1);
  TickIdle(8, 20);
  struct Case {
    const char *name;
    bool byTime;
    float ratio;
    uint32_t ms;
    int result;
    uint32_t landing;  // played frames after the seek
  } cases[] = {
      {"ratio 0.5", false, 0.5f, 0, 1, 20},    {"ratio 0.6", false, 0.6f, 0, 1, 20},
      {"ratio 0", false, 0.0f, 0, 1, 0},       {"ratio 0.99", false, 0.99f, 0, 1, 30},
      {"ratio 1", false, 1.0f, 0, 0, 0},       {"ratio -0.5", false, -0.5f, 0, 0, 0},
      {"time 1000", true, 0, 1000, 1, 20},     {"time 0", true, 0, 0, 1, 0},
      {"time 1500", true, 0, 1500, 1, 30},     {"time 1600", true, 0, 1600, 0, 30},
  };
  uint32_t previous = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int result = c.byTime ? lib_.Play_SetPlayedTime(8, c.ms) : lib_.Play_SetPlayPosEx(8, c.ratio);
    EXPECT_EQ(result, c.result);
    // What the seek woke has run before the check.
    ASSERT_TRUE(clock_->AwaitIdle(std::chrono::seconds(20)));
    const uint32_t landing = c.result ? c.landing : previous;
    EXPECT_EQ(Played(8), landing);
    previous = landing;
  }
  // Every seek leaves the player playing.
  ASSERT_TRUE(TickUntilPlayed(8, previous + 5));
}

// Damaged files play what was indexed, without reading past what is there, and end once.
TEST_F(FilePlayback, DamagedFilesPlayWhatTheyCan) {
  const auto [cut, damaged, lying] = DamagedRawStreams(payloads_);
  const struct {
    const char *name;
    Bytes bytes;
    uint32_t entries;
  } cases[] = {{"cut in a payload", cut, 11}, {"lying length", lying, 11}};
  int port = 50;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.File(std::string("play ") + c.name + ".mp4");
    test::WriteAll(path, c.bytes);
    EndWindow end;
    end.expectedPort = static_cast<uintptr_t>(port);
    ASSERT_EQ(lib_.Play_SetFileEndMsg(port, end.handle, EndWindow::kMessage), 1);
    OpenAndPosition(port, path);
    ASSERT_TRUE(TickUntil([&] { return end.posted != 0; }));
    EXPECT_EQ(end.posted, 1);
    EXPECT_EQ(Played(port), c.entries);
    EXPECT_EQ(lib_.Play_CloseFile(port), 1);
    ++port;
  }
}

}  // namespace
}  // namespace vexoplay
