// The on-screen clock of the shipped library (OsdClockService): the one CTimer, which exists from
// InitDSPs (Start) to DeInitDSPs or unload (Stop). While it exists the time is drawn.
//
// Threads: Start, Stop and EnterDevice on the host's thread; TimeText on the completion and
// encoder threads of every device, also while Stop runs: the timer is taken out under the lock
// before it is stopped and deleted, so a reader either copies its text or finds no clock.
#pragma once

#include <memory>
#include <mutex>

#include "capture_services.h"

namespace vexohw {

class CTimer;

class OsdClockTimerService : public OsdClockService {
 public:
  OsdClockTimerService();
  ~OsdClockTimerService() override;
  // Makes and starts the clock; a clock that still exists is stopped and replaced.
  void Start() override;
  // Stops and deletes the clock; nothing when there is none.
  void Stop() override;
  void EnterDevice(int index, CVideoHardwareDriver &device) override;
  bool TimeText(char *text, size_t capacity) override;

 private:
  std::mutex lock_;
  std::unique_ptr<CTimer> timer_;
};

}  // namespace vexohw
