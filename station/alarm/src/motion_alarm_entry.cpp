#include "station/alarm/motion_alarm_entry.h"

#include <mutex>
#include <set>
#include <string>

#include "log_missing.h"
#include "station/core/station_helpers.h"

namespace station {

namespace {

constexpr int kRecordTypeMotion = 1;
constexpr int kAlarmRecordByMotion = 1;
constexpr int kAlarmRecordMarked = 2;

class MissingAlarmWorker final : public AlarmWakeups {
 public:
  bool HasAlarmEvent(int) override {
    LogMissingOnce("alarm worker", "HasAlarmEvent");
    return false;
  }
  void SetAlarmEvent(int) override { LogMissingOnce("alarm worker", "SetAlarmEvent"); }
  void SetMotionAlarmMark(int) override { LogMissingOnce("alarm worker", "SetMotionAlarmMark"); }
  void ClearMotionAlarmMark(int) override { LogMissingOnce("alarm worker", "ClearMotionAlarmMark"); }
};

}  // namespace

AlarmWakeups &NoAlarmWorker() {
  static MissingAlarmWorker worker;
  return worker;
}

int MotionAlarmEntry::OnMotionDetected(int channel) {
  if (channel < 0 || channel >= kChannelCount) return 1;
  const ChannelConfig &cfg = config_.channels[static_cast<size_t>(channel)];
  if (!cfg.bMotionAlarm || !alarms_.HasAlarmEvent(channel) || !cfg.bAlarmRecord) return 1;
  // Hours marked in the alarm-recording week are the ones motion alarms leave alone.
  if (recorder_.IsAlarmScheduled(channel)) return 1;
  alarms_.SetMotionAlarmMark(channel);
  if (recorder_.AlarmRecordState(channel) == 0) {
    if (!recorder_.Recording(channel)) recorder_.StartChannelRecord(channel);
    recorder_.SetAlarmRecordState(channel, kAlarmRecordByMotion);
  }
  alarms_.SetAlarmEvent(channel);
  return 1;
}

int MotionAlarmEntry::OnMotionMark(int channel) {
  if (channel < 0 || channel >= kChannelCount) return 1;
  const ChannelConfig &cfg = config_.channels[static_cast<size_t>(channel)];
  if (cfg.nRecordType == kRecordTypeMotion && cfg.bMotionAlarm && cfg.bAlarmRecord && alarms_.HasAlarmEvent(channel))
    recorder_.SetAlarmRecordState(channel, kAlarmRecordMarked);
  return 1;
}

MainThreadMotionEvents::MainThreadMotionEvents(MainThreadTasks &mainThread, MotionAlarmEntry &entry)
    : mainThread_(mainThread), entry_(std::make_shared<MotionAlarmEntry *>(&entry)) {}

void MainThreadMotionEvents::PostMotionDetected(int channel) {
  std::weak_ptr<MotionAlarmEntry *> entry = entry_;
  mainThread_.Post([entry, channel] {
    if (auto e = entry.lock(); e && *e) (*e)->OnMotionDetected(channel);
  });
}

void MainThreadMotionEvents::Detach() {
  if (entry_) *entry_ = nullptr;
}

}  // namespace station
