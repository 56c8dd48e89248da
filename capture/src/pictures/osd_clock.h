// The library's on-screen clock (CTimer): the local time as "%Y-%m-%d %H:%M:%S", kept by a 1 ms
// multimedia timer of the platform clock, so the threads that stamp it into pictures only copy a
// ready text. Each tick reads the clock's second and formats the text again only when it differs
// from the second shown: the text changes at each second's edge, and a tick that comes late (the
// platform's timer drops the ticks it missed) brings the text to the current second at once.
//
// Threads: StartOsdClock, Stop, SetTimerDevice and destruction on the host's thread (InitDSPs,
// DeInitDSPs, unload); OsdClockTick on the clock's timer thread (or the thread that advances a
// manual clock); GetTimeText and CopyTimeText on any thread (completion and encoder threads).
// The lock guards only the text.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/sync.h"

namespace vexohw {

class CVideoHardwareDriver;

inline constexpr int kOsdClockDevices = 128;
// A formatted time is 19 characters; room for the zero and to spare.
inline constexpr size_t kOsdTimeTextBytes = 32;

class CTimer {
 public:
  CTimer();  // the time text of this moment; no timer yet
  virtual ~CTimer();  // stops the timer
  CTimer(const CTimer &) = delete;
  CTimer &operator=(const CTimer &) = delete;

  // Starts the periodic 1 ms timer; the time text becomes that of this moment in every case.
  void StartOsdClock();
  // Marks the clock stopping and kills its timer; ticks change nothing from then on. After Stop
  // returns the tick is not running (unless Stop is called from the tick itself).
  void Stop();
  // The timer callback; user is the CTimer.
  static void OsdClockTick(plat::TimerId id, uintptr_t user);

  // A copy of the time text, taken under the lock.
  std::string GetTimeText() const;
  // The same into text (zero-terminated, cut to capacity); no allocation.
  void CopyTimeText(char *text, size_t capacity) const;
  // The local time of time (seconds since 1970) as "%Y-%m-%d %H:%M:%S"; the empty text, logged,
  // when it cannot be converted.
  static std::string FormatTimeText(int64_t time);

  // Enters a device at index 0..127; any other index is ignored.
  void SetTimerDevice(int index, CVideoHardwareDriver *device);
  CVideoHardwareDriver *TimerDevice(int index) const;
  bool Running() const { return timerId_ != 0; }

 private:
  void Tick();
  void SetTextToNow();

  std::atomic<int> stopping_{0};
  plat::TimerId timerId_ = 0;
  uint32_t periodMs_ = 0;
  mutable plat::CriticalSection lock_;
  // The second (since 1970) the text shows; written under the lock, read by the tick without it.
  std::atomic<int64_t> shownSecond_{0};
  char text_[kOsdTimeTextBytes] = {};
  std::array<CVideoHardwareDriver *, kOsdClockDevices> devices_{};
};

}  // namespace vexohw
