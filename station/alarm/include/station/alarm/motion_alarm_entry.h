// The main window's motion alarm entry: what it does with WM_MOTION_DETECTED (start the alarm
// recording, wake the alarm worker) and WM_MOTION_MARK. Main thread only.
#pragma once

#include <memory>

#include "station/alarm/motion_worker.h"
#include "station/core/station_config.h"
#include "station/record/main_thread_tasks.h"
#include "station/record/recorder.h"

namespace station {

// What the entry asks of the alarm worker: whether the channel's alarm event exists, and setting
// it. Main thread.
class AlarmWakeups {
 public:
  virtual ~AlarmWakeups() = default;
  virtual bool HasAlarmEvent(int channel) = 0;
  virtual void SetAlarmEvent(int channel) = 0;
  // The channel's motion-alarm mark: set when motion starts an alarm, cleared when every
  // recording is stopped. Any thread.
  virtual void SetMotionAlarmMark(int channel) = 0;
  virtual void ClearMotionAlarmMark(int channel) = 0;
};

// Until the alarm worker is built: no channel has an alarm event (so every motion event is
// dropped), and each operation logs once that the worker is missing.
AlarmWakeups &NoAlarmWorker();

struct MotionAlarmPeers {
  StationConfig &config;
  Recorder &recorder;
  AlarmWakeups &alarms = NoAlarmWorker();
};

class MotionAlarmEntry {
 public:
  explicit MotionAlarmEntry(MotionAlarmPeers peers) : config_(peers.config), recorder_(peers.recorder), alarms_(peers.alarms) {}

  // WM_MOTION_DETECTED (wParam channel). Returns 1.
  int OnMotionDetected(int channel);
  // WM_MOTION_MARK (wParam channel). Returns 1.
  int OnMotionMark(int channel);

 private:
  StationConfig &config_;
  Recorder &recorder_;
  AlarmWakeups &alarms_;
};

// The workers' alarm edges as WM_MOTION_DETECTED messages of the main window: each edge becomes a
// task on the main thread that runs the entry's handler. The entry must outlive the queue's
// tasks; after Detach no further edge reaches it.
class MainThreadMotionEvents final : public MotionEventSink {
 public:
  MainThreadMotionEvents(MainThreadTasks &mainThread, MotionAlarmEntry &entry);
  ~MainThreadMotionEvents() override { Detach(); }
  void PostMotionDetected(int channel) override;
  void Detach();

 private:
  MainThreadTasks &mainThread_;
  std::shared_ptr<MotionAlarmEntry *> entry_;
};

}  // namespace station
