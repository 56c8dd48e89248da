// The motion worker: its feed cycle and buffers, its verdict edges, and its thread handing
// pictures to the motion library, started and stopped while a capture thread feeds it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "station/alarm/motion_worker.h"
#include "zomtrel/zomtrel.h"

namespace station {
namespace {

// Stands in for the main window's message queue, which is built elsewhere.
class EdgeLog final : public MotionEventSink {
 public:
  void PostMotionDetected(int channel) override {
    std::lock_guard<std::mutex> hold(mutex_);
    channels_.push_back(channel);
    arrived_.notify_all();
  }
  std::vector<int> Channels() {
    std::lock_guard<std::mutex> hold(mutex_);
    return channels_;
  }
  // Waits for the worker thread's first edge (a safety net against a hung test, not a pace).
  bool WaitForEdge() {
    std::unique_lock<std::mutex> hold(mutex_);
    return arrived_.wait_for(hold, std::chrono::seconds(20), [&] { return !channels_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int> channels_;
};

// A 64 x 48 grey YUY2 picture whose first byte carries its number, with a white square at x.
std::vector<uint8_t> Picture(int number, int squareX = -1, int width = 64, int height = 48) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * static_cast<size_t>(height) * 2, 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (squareX >= 0 && x >= squareX && x < squareX + 24 && y >= 12 && y < 36)
        p[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 2] = 235;
  p[0] = static_cast<uint8_t>(number);
  return p;
}

// Buffers as a started worker has them, without its thread, so a test sees what the feed stored.
void GiveBuffers(MotionWorker &w) {
  for (int i = 0; i < 2; ++i) {
    w.picture[i].reset(new uint8_t[kMotionPictureBytes]);
    w.descriptor[i] = std::make_unique<MotionFrameDesc>();
  }
}

TEST(MotionWorker, TwoOfEveryThreePicturesAreOfferedAndAtMostTwoWait) {
  MotionWorker w;
  GiveBuffers(w);
  // An idle worker: each offered picture is taken at once (its buffer is free again after it).
  std::vector<int> stored;
  for (int n = 1; n <= 6; ++n) {
    const std::vector<uint8_t> p = Picture(n);
    FeedMotionFrame(w, p.data(), 64, 48);
    if (w.descriptor[0]->ready.load()) {
      stored.push_back(w.picture[0][0]);
      EXPECT_EQ(64, w.descriptor[0]->width);
      EXPECT_EQ(48, w.descriptor[0]->height);
      w.descriptor[0]->ready.store(0);
    }
  }
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), stored);

  // A busy worker: buffer 0, then buffer 1, then nothing until one is free again.
  for (int n = 7; n <= 10; ++n) {
    const std::vector<uint8_t> p = Picture(n);
    FeedMotionFrame(w, p.data(), 64, 48);
  }
  EXPECT_EQ(7, w.picture[0][0]);  // 7 and 8 taken, 9 skipped by the cycle, 10 dropped
  EXPECT_EQ(8, w.picture[1][0]);
  EXPECT_EQ(1, w.descriptor[1]->ready.load());

  // Larger than a buffer (1920 x 1080): dropped rather than written past its end.
  w.descriptor[0]->ready.store(0);
  w.skipCounter = 0;
  const std::vector<uint8_t> big(1920u * 1088u * 2u, 9);
  FeedMotionFrame(w, big.data(), 1920, 1088);
  EXPECT_EQ(0, w.descriptor[0]->ready.load());

  // A free buffer that was never allocated stores nothing.
  w.picture[0].reset();
  const std::vector<uint8_t> p = Picture(11);
  FeedMotionFrame(w, p.data(), 64, 48);
  EXPECT_EQ(0, w.descriptor[0]->ready.load());
}

TEST(MotionWorker, OneAlarmPerRunOfPositiveVerdicts) {
  struct Case {
    std::vector<int> verdicts;
    std::vector<size_t> postedAfter;  // indexes of the verdicts that posted
  };
  const std::vector<Case> cases = {
      {{1, 1, 0, 1}, {0, 3}},
      {{0, 0, -1, 0}, {}},
      {{2, 5, 1, 1}, {0}},
      {{0, 3, -1, 3, 0, 0, 1}, {1, 3, 6}},
  };
  for (const Case &c : cases) {
    EdgeLog log;
    MotionWorker w;
    w.events = &log;
    std::vector<size_t> posted;
    for (size_t i = 0; i < c.verdicts.size(); ++i) {
      const size_t before = log.Channels().size();
      OnMotionResult(c.verdicts[i], w, 7);
      if (log.Channels().size() > before) posted.push_back(i);
    }
    EXPECT_EQ(c.postedAfter, posted);
    for (int channel : log.Channels()) EXPECT_EQ(7, channel);
  }
  // Without a main window the edge is still tracked, and nothing is posted.
  MotionWorker w;
  OnMotionResult(1, w, 0);
  EXPECT_EQ(1, w.alarmActive.load());
}

TEST(MotionWorker, ItsThreadFindsAMovingSquareAndStartAndStopAreSafeWhileFramesArrive) {
  EdgeLog log;
  MotionWorker w;
  w.events = &log;
  w.channel.store(20);
  SetcvSearchArea(20, 0, -1, 0, -1);
  SetcvMinTargetArea(20, 0, 16, 0, 16);
  StartMotionWorker(w);
  ASSERT_EQ(1, w.started.load());
  ASSERT_TRUE(w.thread);
  ASSERT_TRUE(w.picture[0] && w.picture[1]);

  // A capture thread feeds a square moving 4 pixels a picture, as fast as it can.
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    for (int n = 0; !stop.load(); ++n) {
      const std::vector<uint8_t> p = Picture(n, (n * 4) % 40);
      FeedMotionFrame(w, p.data(), 64, 48);
    }
  });
  ASSERT_TRUE(log.WaitForEdge());
  EXPECT_EQ(20, log.Channels().front());

  // Stopping and starting under a running feed neither stalls the feeder nor lets it write into
  // a freed buffer (AddressSanitizer watches).
  for (int i = 0; i < 20; ++i) {
    StopMotionWorker(w);
    EXPECT_EQ(0, w.started.load());
    EXPECT_FALSE(w.thread);
    EXPECT_FALSE(w.picture[0] || w.descriptor[1]);
    StartMotionWorker(w);
  }
  stop.store(true);
  capture.join();
  StopMotionWorker(w);
  StopMotionWorker(w);  // twice is harmless
  EXPECT_EQ(0, w.started.load());
}

// The capture thread signals the frame event under the buffer lock, at any moment a stop may
// come (the schedule turning motion alarms off while capture runs, the station shutting down).
// Modelled without timing: the feeder has fetched the event, the stop runs to its end, and then
// the feeder signals. A stop that freed the event would make that a use after free; the freed
// event's lock is then allocator bookkeeping and the signal hangs in it rather than reaching an
// instrumented access, so the test asserts that the fetched event is still the worker's first.
TEST(MotionWorker, AFeederSignallingTheFrameEventOutlivesAStop) {
  MotionWorker w;
  StartMotionWorker(w);
  ASSERT_TRUE(w.frameEvent);
  plat::Event *fetched = w.frameEvent.get();
  StopMotionWorker(w);
  ASSERT_EQ(fetched, w.frameEvent.get());
  fetched->Set();

  // The next start keeps the same event and drops what the late signal left.
  StartMotionWorker(w);
  EXPECT_EQ(fetched, w.frameEvent.get());
  EXPECT_FALSE(fetched->IsSignalled());
  StopMotionWorker(w);
}

}  // namespace
}  // namespace station
