#include "osd_clock.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "debug_log.h"

namespace vexohw {
namespace {

constexpr uint32_t kTickPeriodMs = 1;
constexpr char kTimeFormat[] = "%Y-%m-%d %H:%M:%S";

// Formats the local time of time into text; false (text empty) when it cannot be converted.
bool FormatLocalTime(int64_t time, char *text, size_t capacity) {
  text[0] = '\0';
  const time_t seconds = static_cast<time_t>(time);
  struct tm local {};
  if (static_cast<int64_t>(seconds) != time || localtime_r(&seconds, &local) == nullptr) return false;
  if (std::strftime(text, capacity, kTimeFormat, &local) == 0) text[0] = '\0';
  return true;
}

int64_t NowSeconds() {
  const int64_t ms = plat::CurrentClock().EpochMs();
  return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

}  // namespace

CTimer::CTimer() { SetTextToNow(); }

CTimer::~CTimer() { Stop(); }

void CTimer::StartOsdClock() {
  // The platform's timers resolve single milliseconds, so there is no period range to ask for.
  periodMs_ = kTickPeriodMs;
  timerId_ = plat::TimeSetEvent(periodMs_, true, &CTimer::OsdClockTick, reinterpret_cast<uintptr_t>(this));
  if (timerId_ == 0) DebugLog("OSD clock: no timer; the time text stays at the start time");
  SetTextToNow();
}

void CTimer::Stop() {
  stopping_ = 1;
  if (timerId_ != 0) {
    plat::TimeKillEvent(timerId_);
    timerId_ = 0;
  }
}

void CTimer::OsdClockTick(plat::TimerId, uintptr_t user) { reinterpret_cast<CTimer *>(user)->Tick(); }

void CTimer::Tick() {
  if (stopping_.load()) return;
  // Any other second than the one shown, later or (the wall clock set back) earlier.
  if (NowSeconds() != shownSecond_.load()) SetTextToNow();
}

void CTimer::SetTextToNow() {
  // The second is read under the lock, so a start racing a tick never leaves the older second.
  plat::CsLock hold(lock_);
  const int64_t second = NowSeconds();
  const std::string text = FormatTimeText(second);
  shownSecond_ = second;
  const size_t length = std::min(text.size(), sizeof text_ - 1);
  std::memcpy(text_, text.data(), length);
  text_[length] = '\0';
}

std::string CTimer::GetTimeText() const {
  plat::CsLock hold(lock_);
  return std::string(text_);
}

void CTimer::CopyTimeText(char *text, size_t capacity) const {
  if (text == nullptr || capacity == 0) return;
  plat::CsLock hold(lock_);
  const size_t length = std::min(std::strlen(text_), capacity - 1);
  std::memcpy(text, text_, length);
  text[length] = '\0';
}

std::string CTimer::FormatTimeText(int64_t time) {
  char text[kOsdTimeTextBytes];
  if (!FormatLocalTime(time, text, sizeof text)) {
    DebugLog("OSD clock: time %lld has no local time", static_cast<long long>(time));
    return std::string();
  }
  return std::string(text);
}

void CTimer::SetTimerDevice(int index, CVideoHardwareDriver *device) {
  if (index >= 0 && index < kOsdClockDevices) devices_[static_cast<size_t>(index)] = device;
}

CVideoHardwareDriver *CTimer::TimerDevice(int index) const {
  return index >= 0 && index < kOsdClockDevices ? devices_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace vexohw
