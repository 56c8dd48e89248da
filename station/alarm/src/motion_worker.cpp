#include "station/alarm/motion_worker.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "zomtrel/zomtrel.h"

namespace station {

namespace {

// A buffer of the largest picture, or null when the memory cannot be had (pictures offered to
// it are then dropped).
std::unique_ptr<uint8_t[]> NewPictureBuffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kMotionPictureBytes]); }

}  // namespace

MotionWorker::~MotionWorker() { StopMotionWorker(*this); }

void StartMotionWorker(MotionWorker &worker) {
  if (worker.started.load()) return;
  {
    std::lock_guard<std::mutex> hold(worker.bufferLock);
    for (int i = 0; i < 2; ++i) {
      if (!worker.picture[i]) worker.picture[i] = NewPictureBuffer();
      if (!worker.descriptor[i]) worker.descriptor[i].reset(new (std::nothrow) MotionFrameDesc);
      if (worker.descriptor[i]) worker.descriptor[i]->ready.store(0);
    }
    worker.skipCounter = 0;
    // The events are made once and kept until the worker is destroyed: the feeder signals the
    // frame event under the buffer lock, and a stop must never free it under a feeder's hands.
    if (!worker.thread) {
      if (!worker.stopEvent) worker.stopEvent = std::make_unique<plat::Event>(false, false);
      if (!worker.exitEvent) worker.exitEvent = std::make_unique<plat::Event>(false, false);
      if (!worker.frameEvent) worker.frameEvent = std::make_unique<plat::Event>(false, false);
      // What an earlier run left signalled goes.
      worker.stopEvent->Reset();
      worker.exitEvent->Reset();
      worker.frameEvent->Reset();
    }
  }
  worker.alarmActive.store(0);
  if (worker.thread) return;
  auto thread = std::make_unique<plat::Thread>();
  char name[16];
  std::snprintf(name, sizeof name, "motion %02d", worker.channel.load() % 100);
  if (!thread->Start(name, [&worker] { MotionWorkerThread(worker); })) return;  // no thread: nothing analyses
  worker.thread = std::move(thread);
  worker.started.store(1);
}

void StopMotionWorker(MotionWorker &worker) {
  if (worker.thread) {
    worker.stopEvent->Set();
    if (worker.exitEvent) worker.exitEvent->Wait();
    worker.thread->Join();
  }
  worker.thread.reset();
  {
    std::lock_guard<std::mutex> hold(worker.bufferLock);
    for (int i = 0; i < 2; ++i) {
      worker.picture[i].reset();
      worker.descriptor[i].reset();
    }
  }
  ReleasecvImageBuffer();
  worker.started.store(0);
}

void FeedMotionFrame(MotionWorker &worker, const uint8_t *picture, int width, int height) {
  std::unique_lock<std::mutex> hold(worker.bufferLock, std::try_to_lock);
  if (!hold.owns_lock()) return;  // being started or stopped right now
  if (worker.skipCounter == 2) {
    worker.skipCounter = 0;
    return;
  }
  ++worker.skipCounter;
  if (!picture || width <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
  if (bytes > kMotionPictureBytes) return;  // larger than the largest picture a buffer holds
  for (int i = 0; i < 2; ++i) {
    MotionFrameDesc *desc = worker.descriptor[i].get();
    if (!desc || desc->ready.load(std::memory_order_acquire)) continue;
    if (!worker.picture[i]) return;  // the free buffer was never allocated
    std::memcpy(worker.picture[i].get(), picture, bytes);
    desc->width = width;
    desc->height = height;
    desc->ready.store(1, std::memory_order_release);
    if (worker.frameEvent) worker.frameEvent->Set();
    return;
  }
  // Both wait for analysis: dropped.
}

void MotionWorkerThread(MotionWorker &worker) {
  plat::Event *events[] = {worker.stopEvent.get(), worker.frameEvent.get()};
  for (;;) {
    if (plat::WaitForAny(events, 2) == 0) break;
    for (int i = 0; i < 2; ++i) {
      MotionFrameDesc *desc = worker.descriptor[i].get();
      if (!desc || !desc->ready.load(std::memory_order_acquire)) continue;
      const int channel = worker.channel.load();
      const int result = SetcvVideoMotion(channel, worker.picture[i].get(), desc->width, desc->height);
      OnMotionResult(result, worker, channel);
      desc->ready.store(0, std::memory_order_release);
    }
  }
  worker.exitEvent->Set();
}

void OnMotionResult(int result, MotionWorker &worker, int channel) {
  if (!worker.alarmActive.load()) {
    if (result > 0) {
      if (worker.events) worker.events->PostMotionDetected(channel);
      worker.alarmActive.store(1);
    }
  } else if (result <= 0) {
    worker.alarmActive.store(0);
  }
}

}  // namespace station
