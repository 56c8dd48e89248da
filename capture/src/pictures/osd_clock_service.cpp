/*
 * Holds at most one CTimer behind a mutex shared by the host thread and the picture threads. Start
 * and Stop swap the pointer under the lock, and the clock taken out is stopped and deleted only
 * after the lock is released. A TimeText reader therefore waits at most for a pointer swap, never
 * for a timer shutdown.
 */
#include "osd_clock_service.h"

#include "osd_clock.h"

namespace vexohw {

OsdClockTimerService::OsdClockTimerService() = default;

OsdClockTimerService::~OsdClockTimerService() { Stop(); }

void OsdClockTimerService::Start() {
  auto timer = std::make_unique<CTimer>();
  timer->StartOsdClock();
  {
    std::lock_guard<std::mutex> hold(lock_);
    timer.swap(timer_);
  }
  if (timer) timer->Stop();  // the clock replaced; deleted here, outside the lock
}

void OsdClockTimerService::Stop() {
  std::unique_ptr<CTimer> timer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    timer.swap(timer_);
  }
  if (timer) timer->Stop();
}

void OsdClockTimerService::EnterDevice(int index, CVideoHardwareDriver &device) {
  std::lock_guard<std::mutex> hold(lock_);
  if (timer_) timer_->SetTimerDevice(index, &device);
}

bool OsdClockTimerService::TimeText(char *text, size_t capacity) {
  std::lock_guard<std::mutex> hold(lock_);
  // With no clock, text is left unwritten and false tells the caller to draw no time.
  if (!timer_) return false;
  timer_->CopyTimeText(text, capacity);
  return true;
}

}  // namespace vexohw
