// The player base and the port timer driven on a manual clock with a player of the tests' own
// (the file and stream players come later): ticks reach every port's player, ticks that arrive
// while a step runs merge into one, closing ports races neither the ticks nor the exports, the
// decode callback gets every delivered picture, and the end-of-file message reaches its window.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "decode_callback.h"
#include "media_fixtures.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/headless_target.h"
#include "platform/window_handles.h"
#include "player_stages.h"
#include "port_timer.h"
#include "ports.h"
#include "vexoplayer.h"
#include "xvid_decoder.h"

namespace vexoplay {
namespace {

// A gate a step can be held at, released by the test.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  int steps = 0;
  void Close() {
    std::lock_guard<std::mutex> hold(mutex);
    open = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      open = true;
    }
    changed.notify_all();
  }
  void PassAndCount() {
    std::unique_lock<std::mutex> hold(mutex);
    ++steps;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  void WaitSteps(int n) {
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait(hold, [&] { return steps >= n; });
  }
};

// Stands in for a concrete player: kind chosen by the test; a step hands a small picture over.
class TestPlayer : public CPlayer, public FilePlayerControl, public StreamPlayerControl {
 public:
  TestPlayer(int port, int kind, Gate *gate = nullptr) : CPlayer(port), gate_(gate) { kind_ = kind; }
  ~TestPlayer() override { Close(); }

  uint32_t OnTick(uint32_t) override {
    ++ticks;
    if (state_ == kPlaying) SignalFrame();
    return 1;
  }
  void Close() override {
    StopThread();
    state_ = kStopped;
    ++closes;
  }
  void Step() override {
    const uint8_t small[4 * 2 * 2] = {16, 128, 17, 128, 18, 128, 19, 128, 20, 128, 21, 128, 22, 128, 23, 128};
    {
      plat::CsLock hold(lock_);
      if (!payloads.empty())
        DecodeNextPayload();
      else if (frame.empty())
        DeliverPicture(small, 4, 2);
      else
        drawResults.push_back(DeliverPicture(frame.data(), frameWidth, frameHeight));
      if (!block.empty()) soundResults.push_back(DeliverSound(block.data(), block.size(), 1, 8000, 8));
    }
    if (gate_) gate_->PassAndCount();
  }
  int Play(plat::WindowHandle window) override {
    window_ = window;
    if (!ThreadRunning() && !StartThread()) return 0;
    state_ = kPlaying;
    return 1;
  }
  int GetState() override { return state_; }
  void Pause(int flag) override {
    calls.push_back(flag ? "play" : "pause");
    state_ = flag ? kPlaying : kPaused;
  }
  void Stop() override { Close(); }
  void Fast() override { ++speed; }
  void Slow() override { --speed; }
  int InputData(const uint8_t *, uint32_t length) override { return static_cast<int>(length > 0); }
  int GetPictureSize(int *width, int *height) override {
    if (kind_ != kFilePlayerKind) return 0;
    *width = 4;
    *height = 2;
    return 1;
  }
  int Refresh() override { return 1; }

  uint32_t FileTime() override { return 60000; }
  uint32_t PlayedTime() override { return 1500; }
  uint32_t PlayedFrames() override { return 37; }
  uint32_t TotalFrames() override { return 1500; }
  uint32_t FrameRate() override { return 25; }
  int SeekTime(uint32_t ms) override {
    calls.push_back("seek " + std::to_string(ms));
    return 1;
  }
  int SeekFrame(uint32_t) override { return 1; }
  int SeekRatio(float) override { return 1; }
  int OneByOne() override { return 1; }
  int StepBack(uint32_t) override { return 1; }
  void SetSpeed(int step) override { speed = step; }
  void EnableTicks() override { ticksEnabled_ = 1; }
  int SetPlayPos(uint32_t position) override { return static_cast<int>(position == 4096); }
  uint32_t GetPlayPos() override { return 4096; }

  std::atomic<int> ticks{0};
  std::atomic<int> closes{0};
  int speed = 0;
  std::vector<std::string> calls;
  // Set before Play: the picture each step shows (else a 4 x 2 one, not drawn) and the audio
  // block each step writes (none when empty); what DeliverPicture and DeliverSound returned,
  // read once the step has passed its gate.
  std::vector<uint8_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  std::vector<uint8_t> block;
  std::vector<int> drawResults;
  std::vector<int> soundResults;
  // Set before Play: MPEG-4 payloads, one decoded by the library's decoder and shown per step.
  std::vector<std::vector<uint8_t>> payloads;

 private:
  void DecodeNextPayload() {
    if (nextPayload_ >= payloads.size()) return;
    if (!decoder_) {
      decoder_ = std::make_unique<CXvidDecoder>();
      decoded_.resize(kDDrawSurfaceWidth * kDDrawSurfaceHeight * 2 + 255);
    }
    // The decoder keeps the size it was given unless the stream announces another one.
    if (decoder_->Decode(payloads[nextPayload_++], decoded_, frameWidth, frameHeight) > 0)
      drawResults.push_back(DeliverPicture(decoded_.data(), frameWidth, frameHeight));
  }
  std::unique_ptr<CXvidDecoder> decoder_;  // made at the first payload
  std::vector<uint8_t> decoded_;
  size_t nextPayload_ = 0;

  Gate *gate_;
};

// Puts player into port as an open would, under the port lock.
void Install(int port, std::shared_ptr<CPlayer> player) {
  PlayPort &p = *Port(port);
  plat::CsLock hold(p.lock);
  ClosePortPlayer(p);
  p.Swap(std::move(player));
}

class PlayerBaseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    timer_.Stop();
    for (int port = 0; port < kPortCount; ++port) Play_CloseFile(port);
    Play_SetDecCallBack(0, nullptr);
  }
  plat::ScopedManualClock clock_;
  CTimer timer_;
};

TEST_F(PlayerBaseTest, TimerTicksEveryPortsPlayerEachMillisecond) {
  auto first = std::make_shared<TestPlayer>(0, kFilePlayerKind);
  auto last = std::make_shared<TestPlayer>(127, PLAY_STREAM_REALTIME);
  Install(0, first);
  Install(127, last);
  ASSERT_TRUE(timer_.Start());
  EXPECT_EQ(clock_->PendingTimers(), 1u);
  clock_->Advance(1);
  EXPECT_EQ(first->ticks, 1);
  EXPECT_EQ(last->ticks, 1);
  clock_->Advance(9);
  EXPECT_EQ(first->ticks, 10);
  EXPECT_EQ(last->ticks, 10);
  Play_CloseFile(0);  // an emptied port is no longer visited
  clock_->Advance(5);
  EXPECT_EQ(first->ticks, 10);
  EXPECT_EQ(last->ticks, 15);
  timer_.Stop();
  EXPECT_EQ(clock_->PendingTimers(), 0u);
  clock_->Advance(5);
  EXPECT_EQ(last->ticks, 15);
}

TEST_F(PlayerBaseTest, TicksDuringAStepMergeIntoOnePendingStep) {
  Gate gate;
  auto player = std::make_shared<TestPlayer>(3, kFilePlayerKind, &gate);
  Install(3, player);
  ASSERT_TRUE(timer_.Start());
  gate.Close();
  ASSERT_EQ(Play_Play(3, nullptr), 1);
  clock_->Advance(1);
  gate.WaitSteps(1);  // the first step is held at the gate
  clock_->Advance(10);
  EXPECT_EQ(player->ticks, 11);
  EXPECT_TRUE(player->FramePending());  // ten ticks, one pending step
  player->Pause(0);                     // no further ticks ask for steps
  gate.Open();
  gate.WaitSteps(2);
  EXPECT_FALSE(player->FramePending());
  EXPECT_EQ(Play_Stop(3), 1);  // ends the thread: no third step was waiting
  EXPECT_EQ(gate.steps, 2);
}

struct DecodedPicture {
  int port;
  int size;
  PlayDecodedFrameInfo info;
  intptr_t user;
  intptr_t reserved;
  std::vector<uint8_t> bytes;
};
std::mutex decodedMutex;
std::vector<DecodedPicture> decoded;

void OnDecoded(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info, intptr_t user,
               intptr_t reserved) {
  std::lock_guard<std::mutex> hold(decodedMutex);
  decoded.push_back({port, size, *info, user, reserved, std::vector<uint8_t>(picture, picture + size)});
}

TEST_F(PlayerBaseTest, DecodeCallbackGetsEveryPictureWithTheUserValue) {
  decoded.clear();
  ASSERT_EQ(Play_SetFileRefCallBack(0, nullptr, static_cast<intptr_t>(0x5A5A5A5A5A)), 1);
  ASSERT_EQ(Play_SetDecCallBack(0, &OnDecoded), 1);
  Gate gate;
  auto player = std::make_shared<TestPlayer>(9, kFilePlayerKind, &gate);
  Install(9, player);
  ASSERT_TRUE(timer_.Start());
  Play_Play(9, nullptr);
  clock_->Advance(1);
  gate.WaitSteps(1);
  {
    std::lock_guard<std::mutex> hold(decodedMutex);
    ASSERT_EQ(decoded.size(), 1u);
    const DecodedPicture &d = decoded[0];
    EXPECT_EQ(d.port, 9);
    EXPECT_EQ(d.size, 4 * 2 * 2);
    EXPECT_EQ(d.info.width, 4);
    EXPECT_EQ(d.info.height, 2);
    EXPECT_EQ(d.info.pixelFormat, PLAY_PIXEL_YUY2);
    EXPECT_EQ(d.user, static_cast<intptr_t>(0x5A5A5A5A5A));
    EXPECT_EQ(d.reserved, 0);
    EXPECT_EQ(d.bytes[0], 16);
    EXPECT_EQ(d.bytes[14], 23);
  }
  // Replaced by none: later pictures go nowhere.
  Play_SetDecCallBack(0, nullptr);
  clock_->Advance(1);
  gate.WaitSteps(2);
  std::lock_guard<std::mutex> hold(decodedMutex);
  EXPECT_EQ(decoded.size(), 1u);
}

// A window that keeps what is posted to it.
struct RecordingWindow : plat::Window {
  bool PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({msg, wParam, lParam});
    return true;
  }
  struct Posted {
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Posted> posted;
};

TEST_F(PlayerBaseTest, EndOfFileMessageGoesToTheRegisteredWindow) {
  RecordingWindow window;
  plat::WindowHandle handle = plat::RegisterWindow(window);
  EXPECT_FALSE(PostFileEnd(4));  // nothing registered yet
  EXPECT_EQ(Play_SetBackFastEndMsg(4, handle, 1230), 0);
  EXPECT_EQ(Play_SetFileEndMsg(6, handle, 0x0401), 1);
  EXPECT_TRUE(PostFileEnd(4));
  EXPECT_TRUE(PostFileEnd(6));
  ASSERT_EQ(window.posted.size(), 2u);
  EXPECT_EQ(window.posted[0].msg, 1230u);
  EXPECT_EQ(window.posted[0].wParam, 4u);
  EXPECT_EQ(window.posted[0].lParam, 0);
  EXPECT_EQ(window.posted[1].msg, 0x0401u);
  EXPECT_EQ(window.posted[1].wParam, 6u);
  plat::UnregisterWindow(handle);
  EXPECT_FALSE(PostFileEnd(4));  // a window that has gone gets nothing
  EXPECT_FALSE(PostFileEnd(128));
  Play_SetFileEndMsg(4, nullptr, 0);
  Play_SetFileEndMsg(6, nullptr, 0);
}

TEST_F(PlayerBaseTest, ExportsDispatchByKindAndState) {
  auto file = std::make_shared<TestPlayer>(1, kFilePlayerKind);
  auto paced = std::make_shared<TestPlayer>(2, PLAY_STREAM_PACED);
  auto realtime = std::make_shared<TestPlayer>(3, PLAY_STREAM_REALTIME);
  Install(1, file);
  Install(2, paced);
  Install(3, realtime);
  // Not started: no player is active yet.
  EXPECT_EQ(Play_Set_Speed(1, 5), 0);
  EXPECT_EQ(Play_Set_Speed(2, 5), 0);
  for (int port : {1, 2, 3}) ASSERT_EQ(Play_Play(port, nullptr), 1);
  EXPECT_EQ(Play_Set_Speed(1, 5), 1);
  EXPECT_EQ(file->speed, 5);
  EXPECT_EQ(Play_Set_Speed(2, 5), PLAY_STREAM_PACED);  // a stream player answers its kind
  EXPECT_EQ(Play_Set_Speed(3, 5), PLAY_STREAM_REALTIME);
  EXPECT_EQ(paced->speed, 0);
  EXPECT_EQ(Play_Fast(1), 1);
  EXPECT_EQ(Play_Fast(2), 0);
  EXPECT_EQ(file->speed, 6);
  EXPECT_EQ(Play_SetPlayPos(2, 4096), 1);
  EXPECT_EQ(Play_SetPlayPos(3, 4096), 0);  // only the paced stream keeps a byte position
  EXPECT_EQ(Play_GetPlayPos(2), 4096u);
  EXPECT_EQ(Play_GetPlayPos(1), 0u);
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(Play_InputData(3, data, 3), 1);
  EXPECT_EQ(Play_InputData(3, data, 0), 0);
  EXPECT_EQ(Play_InputData(1, data, 3), 0);  // not a stream player
  int width = 0, height = 0;
  EXPECT_EQ(Play_GetPictureSize(1, &width, &height), 1);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(Play_GetPictureSize(2, &width, &height), 0);
  EXPECT_EQ(Play_GetFileTime(1), 60000u);
  EXPECT_EQ(Play_GetFileTime(2), 0u);
  EXPECT_EQ(Play_GetCurrentFrameRate(1), 25u);
  file->calls.clear();
  EXPECT_EQ(Play_SetPlayedTime(1, 7000), 1);  // paused, seeks, plays on
  EXPECT_EQ(file->calls, (std::vector<std::string>{"pause", "seek 7000", "play"}));
  // A stream player's pause sense is its own: the export passes the flag through.
  EXPECT_EQ(Play_Pause(2, 1), 1);
  EXPECT_EQ(paced->calls.back(), "play");
  // Play_CloseStream stops a stream player and leaves it in the port.
  EXPECT_EQ(Play_CloseStream(3), 1);
  EXPECT_EQ(Port(3)->Hold(), realtime);
  EXPECT_EQ(Play_RefreshPlay(3), 0);  // stopped: not active
  // Play_OpenStream in mode 1 leaves the port's player alone.
  EXPECT_EQ(Play_OpenStream(1, 0, 0, 102400), 1);
  EXPECT_EQ(Port(1)->Hold(), file);
}

// Runs the library's own set-up and shutdown, so it must stay the one test of this program that
// does (the shutdown happens once per process).
TEST_F(PlayerBaseTest, FailedOpensLeaveThePortEmptyAndShutdownClosesEveryPlayer) {
  SetUpLibrary();
  EXPECT_EQ(clock_->PendingTimers(), 0u);  // the library's port timer, idle with every port empty
  auto before = std::make_shared<TestPlayer>(10, kFilePlayerKind);
  auto streamBefore = std::make_shared<TestPlayer>(12, PLAY_STREAM_PACED);
  auto remaining = std::make_shared<TestPlayer>(11, PLAY_STREAM_REALTIME);
  Install(10, before);
  Install(11, remaining);
  Install(12, streamBefore);
  Play_Play(11, nullptr);
  // The file player is not built yet: the open fails, and the previous player is gone anyway.
  EXPECT_EQ(Play_OpenFile(10, "/nonexistent/record.avi"), 0);
  EXPECT_EQ(Port(10)->Hold(), nullptr);
  EXPECT_EQ(before->closes, 1);
  Play_SetStreamOpenMode(12, PLAY_STREAM_PACED);
  // A stream open closes the port's player and puts a stream player of the port's mode there.
  EXPECT_EQ(Play_OpenStream(12, 0, 0, 102400), 1);
  ASSERT_NE(Port(12)->Hold(), nullptr);
  EXPECT_EQ(Port(12)->Hold()->kind(), PLAY_STREAM_PACED);
  EXPECT_EQ(streamBefore->closes, 1);
  Play_SetStreamOpenMode(12, PLAY_STREAM_NONE);
  ShutDownLibrary();
  EXPECT_EQ(clock_->PendingTimers(), 0u);
  EXPECT_EQ(Port(11)->Hold(), nullptr);
  EXPECT_EQ(Port(12)->Hold(), nullptr);  // the stream player closed too
  EXPECT_EQ(remaining->closes, 1);
  EXPECT_FALSE(remaining->ThreadRunning());
  EXPECT_EQ(Play_OpenFile(10, "/nonexistent/record.avi"), 0);
}

// Hosts open and close ports from their own threads while the timer ticks and other threads ask
// the same ports for their state: a closed player is never ticked or used after it was freed.
TEST_F(PlayerBaseTest, OpenAndCloseRaceNeitherTicksNorExports) {
  ASSERT_TRUE(timer_.Start());
  std::atomic<bool> done{false};
  std::thread opener([&] {
    for (int round = 0; round < 200; ++round) {
      const int port = round % 4;
      auto player = std::make_shared<TestPlayer>(port, round % 3 == 0 ? kFilePlayerKind : PLAY_STREAM_PACED);
      Install(port, player);
      Play_Play(port, nullptr);
      player.reset();
      if (round % 2) Play_Stop(port);
      Play_CloseFile(port);
    }
    done = true;
  });
  std::thread asker([&] {
    const uint8_t byte = 1;
    int width, height;
    while (!done) {
      for (int port = 0; port < 4; ++port) {
        Play_RefreshPlay(port);
        Play_Fast(port);
        Play_Set_Speed(port, 2);
        Play_InputData(port, &byte, 1);
        Play_GetPictureSize(port, &width, &height);
        Play_GetPlayedTime(port);
        Play_Pause(port, 1);
      }
    }
  });
  while (!done) clock_->Advance(1);
  opener.join();
  asker.join();
  for (int port = 0; port < 4; ++port) EXPECT_EQ(Port(port)->Hold(), nullptr);
}


// ---- Pictures and sound through the output stages ---------------------------------------------

// A YUY2 picture whose neighbouring pixels all differ, so a cut, shifted or mis-converted picture
// shows.
std::vector<uint8_t> PatternPicture(int width, int height) {
  std::vector<uint8_t> yuy2(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < yuy2.size(); ++i)
    yuy2[i] = static_cast<uint8_t>(i % 2 == 0 ? 16 + (i / 2 * 3 + i / (width * 2) * 5) % 220 : 64 + (i * 7) % 128);
  return yuy2;
}

// The picture's pixels within what was presented (the presented picture may be larger: the
// shared surface is).
int WrongPixels(const plat::HeadlessVideoTarget::Presentation &shown, const std::vector<uint8_t> &yuy2, int width,
                int height) {
  const std::vector<uint32_t> expected =
      plat::ToRgb32(plat::Picture{yuy2.data(), plat::PixelFormat::kYuy2, width, height, width * 2});
  if (shown.width < width || shown.height < height) return width * height;
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += shown.Pixel(x, y) != expected[static_cast<size_t>(y) * width + x];
  return wrong;
}

// A player in port that shows a width x height pattern picture into window at each step.
std::shared_ptr<TestPlayer> PlayingPictures(int port, Gate &gate, int width, int height,
                                            plat::HeadlessVideoTarget &window) {
  auto player = std::make_shared<TestPlayer>(port, kFilePlayerKind, &gate);
  player->frame = PatternPicture(width, height);
  player->frameWidth = width;
  player->frameHeight = height;
  Install(port, player);
  EXPECT_EQ(Play_Play(port, window.Handle()), 1);
  return player;
}

std::atomic<plat::HeadlessVideoTarget *> watchedWindow{nullptr};
std::atomic<int> presentationsAtCallback{-1};
void OnDecodedWatchingWindow(int, const uint8_t *, int, const PlayDecodedFrameInfo *, intptr_t, intptr_t) {
  presentationsAtCallback = watchedWindow.load()->Presentations();
}

TEST_F(PlayerBaseTest, PictureGoesToTheDecodeCallbackThenIntoThePortsWindow) {
  plat::HeadlessVideoTarget window({640, 480});
  watchedWindow = &window;
  ASSERT_EQ(Play_SetDecCallBack(0, &OnDecodedWatchingWindow), 1);
  Gate gate;
  auto player = PlayingPictures(5, gate, 352, 288, window);
  ASSERT_TRUE(timer_.Start());
  clock_->Advance(1);
  gate.WaitSteps(1);
  EXPECT_EQ(presentationsAtCallback.load(), 0);  // the host saw the picture before the screen did
  ASSERT_EQ(window.Presentations(), 1);
  const auto shown = window.Last();
  EXPECT_EQ(shown.format, plat::PixelFormat::kYuy2);
  EXPECT_EQ((plat::Rect{0, 0, 352, 288}), shown.source);
  EXPECT_EQ((plat::Rect{0, 0, 640, 480}), shown.target);
  EXPECT_EQ(WrongPixels(shown, player->frame, 352, 288), 0);
  Play_Stop(5);
  EXPECT_EQ(player->drawResults, std::vector<int>{1});
}

TEST_F(PlayerBaseTest, EachPictureTakesTheRendererTheDisplayAllows) {
  // The shared surface is set up as at load; GDI drawing on or off as the host asks.
  ASSERT_EQ(DDraw().SetUp(), 1);
  struct Case {
    const char *what;
    bool deviceRefused;
    int cardMode;  // SetDisplayCard_Mode's argument
    plat::PixelFormat format;
    plat::Rect source;
  } cases[] = {
      {"device renderer", false, 0, plat::PixelFormat::kYuy2, {0, 0, 176, 144}},
      {"refused device falls back to the shared surface", true, 0, plat::PixelFormat::kYuy2, {1, 1, 173, 143}},
      {"GDI when the host asks", false, 1, plat::PixelFormat::kBgr24, {0, 0, 176, 144}},
  };
  ASSERT_TRUE(timer_.Start());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetDisplayCard_Mode(c.cardMode);
    plat::HeadlessVideoTarget window({320, 240});
    window.SetDeviceFailure(c.deviceRefused);
    Gate gate;
    auto player = PlayingPictures(6, gate, 176, 144, window);
    // The refused device fails the first picture; the second goes through the shared surface.
    const int pictures = c.deviceRefused ? 2 : 1;
    for (int i = 1; i <= pictures; ++i) {
      clock_->Advance(1);
      gate.WaitSteps(i);
    }
    ASSERT_GE(window.Presentations(), 1);
    const auto shown = window.Last();
    EXPECT_EQ(shown.format, c.format);
    EXPECT_EQ(shown.source, c.source);
    EXPECT_EQ((plat::Rect{0, 0, 320, 240}), shown.target);
    EXPECT_EQ(WrongPixels(shown, player->frame, 176, 144), 0);
    Play_CloseFile(6);
    if (c.deviceRefused) {
      EXPECT_EQ(player->drawResults, (std::vector<int>{0, 1}));
    }
  }
  SetDisplayCard_Mode(0);
  DDraw().Release();
}

TEST_F(PlayerBaseTest, OnlyTheSoundPortIsHeardAndStopSoundSilencesEveryPort) {
  plat::ScopedAudioRecording speaker;
  ASSERT_EQ(Sound().CreateOutput(), 1);
  Gate gates[2];
  std::shared_ptr<TestPlayer> players[2];
  for (int i = 0; i < 2; ++i) {
    players[i] = std::make_shared<TestPlayer>(3 + i, kFilePlayerKind, &gates[i]);
    players[i]->block.assign(16, static_cast<uint8_t>(0x33 + i * 0x11));  // port 3: 0x33, port 4: 0x44
    Install(3 + i, players[i]);
    Play_Play(3 + i, nullptr);
  }
  ASSERT_TRUE(timer_.Start());
  int steps = 0;
  auto step = [&] {
    ++steps;
    clock_->Advance(1);
    for (Gate &gate : gates) gate.WaitSteps(steps);
  };
  auto heard = [&] { return speaker.recording().Bytes(); };

  ASSERT_EQ(Play_PlaySound(4), 1);
  step();
  EXPECT_EQ(heard(), std::vector<uint8_t>(16, 0x44));
  ASSERT_EQ(Play_StopSound(), 1);
  step();
  EXPECT_EQ(heard().size(), 16u);  // nothing more from any port
  ASSERT_EQ(Play_PlaySound(3), 1);
  step();
  std::vector<uint8_t> expected(16, 0x44);
  expected.insert(expected.end(), 16, 0x33);
  EXPECT_EQ(heard(), expected);
  timer_.Stop();
  Play_StopSound();
  EXPECT_EQ(players[0]->soundResults, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(players[1]->soundResults, (std::vector<int>{1, 0, 0}));
  Sound().ReleaseOutput();
}

TEST_F(PlayerBaseTest, DecodedStreamReachesTheHostAndTheWindow) {
  test::TempFolder folder;
  const std::vector<test::Bytes> frames = test::FfmpegMpeg4Frames(folder, 176, 144, 3, 3);
  ASSERT_EQ(frames.size(), 3u);
  const std::vector<test::Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(frames), 176, 144);
  ASSERT_EQ(reference.size(), 3u);
  decoded.clear();
  ASSERT_EQ(Play_SetDecCallBack(0, &OnDecoded), 1);
  plat::HeadlessVideoTarget window({352, 288});
  Gate gate;
  auto player = std::make_shared<TestPlayer>(8, kFilePlayerKind, &gate);
  player->payloads = frames;
  Install(8, player);
  ASSERT_EQ(Play_Play(8, window.Handle()), 1);
  ASSERT_TRUE(timer_.Start());
  for (int i = 1; i <= 3; ++i) {
    clock_->Advance(1);
    gate.WaitSteps(i);
  }
  ASSERT_EQ(window.Presentations(), 3);
  std::lock_guard<std::mutex> hold(decodedMutex);
  ASSERT_EQ(decoded.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(decoded[i].port, 8);
    EXPECT_EQ(decoded[i].info.width, 176);
    EXPECT_EQ(decoded[i].info.height, 144);
    // What the host got is the picture ffmpeg decodes from the same stream (to the rounding of
    // the inverse transforms) ...
    const test::PictureMatch match = test::Compare(decoded[i].bytes, reference[i], 176, 144);
    EXPECT_GT(match.lumaPsnr, 45);
    EXPECT_GT(match.chromaPsnr, 45);
  }
  // ... and what the window shows is that picture.
  const auto shown = window.Last();
  EXPECT_EQ((plat::Rect{0, 0, 176, 144}), shown.source);
  EXPECT_EQ(WrongPixels(shown, decoded[2].bytes, 176, 144), 0);
}

}  // namespace
}  // namespace vexoplay
