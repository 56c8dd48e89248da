// One channel's motion worker: the capture library's frame-completion thread offers it two of
// every three pictures, it keeps at most two of them waiting, and its own thread hands them to
// the motion-analysis library and turns the verdicts into alarm edges.
//
// Threads and ownership:
// - FeedMotionFrame runs on the capture library's frame-completion thread. It never waits: when
//   the worker is being started or stopped at that moment (the buffer lock is taken) the picture
//   is dropped.
// - MotionWorkerThread runs on the worker's own thread ("motion NN"); OnMotionResult on it.
// - StartMotionWorker and StopMotionWorker run on the station's main thread. The buffers and their
//   descriptors are allocated by the start and freed by the stop under the buffer lock, so the
//   feeder never copies into a buffer that is being freed; the stop joins the thread before it
//   frees what the thread reads. The three events are made by the first start (under the buffer
//   lock) and live as long as the worker: a feeder that is signalling the frame event while the
//   worker stops never touches a freed event.
// - The hand-over of a picture uses its descriptor's ready flag: the feeder copies, then sets it
//   (release); the thread reads it (acquire), analyses, then clears it. No lock is taken for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sync.h"

namespace station {

// The largest picture a worker keeps: 1920 x 1080 YUY2.
inline constexpr size_t kMotionPictureBytes = 1920u * 1080u * 2u;
static_assert(kMotionPictureBytes == 4147200);

// Where a worker sends its alarm edges: the main window's WM_MOTION_DETECTED.
inline constexpr uint32_t kWmMotionDetected = 0x787;
inline constexpr uint32_t kWmMotionMark = 0x788;

class MotionEventSink {
 public:
  virtual ~MotionEventSink() = default;
  // A run of positive verdicts began on channel. Worker thread; must not wait.
  virtual void PostMotionDetected(int channel) = 0;
};

// The descriptor of one stored picture.
struct MotionFrameDesc {
  std::atomic<int> ready{0};  // 1: picture stored and not yet analysed
  int reserved = 0;
  int width = 0;
  int height = 0;
};

struct MotionWorker {
  MotionWorker() = default;
  MotionWorker(const MotionWorker &) = delete;
  MotionWorker &operator=(const MotionWorker &) = delete;
  ~MotionWorker();  // stops a running worker

  std::unique_ptr<uint8_t[]> picture[2];
  std::unique_ptr<MotionFrameDesc> descriptor[2];
  std::atomic<int> analysisOn{0};    // pictures are fed while set (main thread sets and clears)
  int skipCounter = 0;               // 0, 1, 2: the feed cycle (frame-completion thread)
  std::unique_ptr<plat::Event> frameEvent;
  std::unique_ptr<plat::Event> stopEvent;
  std::unique_ptr<plat::Event> exitEvent;
  std::unique_ptr<plat::Thread> thread;
  std::atomic<int> channel{0};       // written by the raw-picture callback on every call
  std::atomic<int> started{0};       // 1 from StartMotionWorker to StopMotionWorker
  std::atomic<int> alarmActive{0};   // 1 from a positive verdict to the next verdict that is not
  MotionEventSink *events = nullptr; // null: the main window does not exist; set before the start
  std::mutex bufferLock;             // buffers and descriptors: allocation, storing, freeing
};

// Allocates the buffers (4,147,200 bytes each) and descriptors that are missing, clears the feed
// cycle and the alarm edge and starts the thread; nothing when the worker was started already.
void StartMotionWorker(MotionWorker &worker);
// Ends and joins the thread, frees the buffers and descriptors (not the events), releases the library's picture
// buffers and clears the started flag. Leaves analysisOn alone: callers that want the feed to
// stop clear it first.
void StopMotionWorker(MotionWorker &worker);
// Offers one YUY2 picture (width x height x 2 bytes): every third one is skipped; the others go
// into the first buffer that is free (buffer 0 first) and wake the thread. Dropped when both
// wait, when no buffer exists, or when the picture is larger than a buffer.
void FeedMotionFrame(MotionWorker &worker, const uint8_t *picture, int width, int height);
// The thread's body.
void MotionWorkerThread(MotionWorker &worker);
// Edge detection of the verdicts: the first positive verdict after one that was not positive
// posts WM_MOTION_DETECTED (wParam channel).
void OnMotionResult(int result, MotionWorker &worker, int channel);

}  // namespace station
