// The station's alarm side built over its own globals: motion analysis with its workers, the
// motion alarm entry, the alarm worker and the stream output to the virtual camera, behind the
// interfaces that start-up and shutdown drive (AlarmWorker, StreamOutput, AlarmServices), and the
// chat remote control on the X display, which the network page starts and stops.
//
// Threads: the UI thread builds, starts, stops and destroys it. The capture library calls the
// two raw-frame callbacks on its threads between RegisterRawFrameCallbacks and
// UnregisterRawFrameCallbacks; motion edges and hot keys reach the UI thread as main-thread tasks.
//
// Lifetime: built before the recorder (which calls the AlarmServices), attached to the recorder
// once it exists, and stopped (Stop) before the recorder goes; destroyed after it.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <string>

#include "station/alarm/alarm_sounds.h"
#include "station/alarm/alarm_worker.h"
#include "station/alarm/motion_alarm_entry.h"
#include "station/alarm/motion_analysis.h"
#include "station/alarm/output_hotkeys.h"
#include "station/alarm/qq_remote.h"
#include "station/alarm/stream_output.h"
#include "station/app/station_capture.h"
#include "station/app/station_services.h"

namespace station::app {

// What the program chooses of the alarm side; the defaults are the program's.
struct AlarmSideOptions {
  std::string outputSlotPrefix = kOutputSlotPrefix;  // tests use their own
  AlarmSignals *alarmSignals = nullptr;  // null: the buzzer and sound files on soundDevice
  std::string soundDevice = "default";   // the ALSA playback device of the alarm's sounds
  AlarmMailSender sendMail = SendAlarmMail;
};

struct AlarmSidePeers {
  StationConfig &config;
  const StationCaptureApi &capture;
  CaptureChannels &channels;
  RecordStorage &storage;
  MainThreadTasks &mainThread;
};

class StationAlarms final : private AlarmWorker, private StreamOutput {
 public:
  StationAlarms(AlarmSidePeers peers, AlarmSideOptions options);
  ~StationAlarms() override;
  StationAlarms(const StationAlarms &) = delete;
  StationAlarms &operator=(const StationAlarms &) = delete;

  // The motion entry starts alarm recordings through the recorder; until attached, motion edges
  // are dropped.
  void AttachRecorder(Recorder &recorder);
  // Before the capture library is released: the raw-frame callbacks go, the alarm worker and every
  // motion worker stop, and no further motion edge reaches the recorder. Safe to repeat.
  void Stop();

  AlarmWorker &Worker() { return *this; }
  StreamOutput &Output() { return *this; }
  AlarmServices &Services() { return services_; }

  MotionAnalysis &Motion() { return motion_; }
  CAlarmWorker &Alarm() { return alarm_; }
  station::StreamOutput &Slots() { return slots_; }
  // StartQQRemoteTimer / StopQQRemoteTimer are the network page's switch (UI thread).
  CQQShow &Chat() { return chat_; }
  AlarmSounds &Sounds() { return sounds_; }

 private:
  // AlarmWorker
  bool StartAlarmWorker() override { return alarm_.StartAlarmWorker(); }
  void StopAlarmWorker() override;
  // StreamOutput
  bool RegisterRawFrameCallbacks() override;
  void UnregisterRawFrameCallbacks() override;
  bool WriteVirtualCameraRegistry() override;
  bool RegisterOutputHotkeys() override;
  void UnregisterOutputHotkeys() override { hotkeys_.UnregisterOutputHotkeys(); }

  // The workers' edges go to the entry's main-thread events once the recorder is attached.
  class EdgeRelay final : public MotionEventSink {
   public:
    void PostMotionDetected(int channel) override {
      if (MotionEventSink *to = target.load()) to->PostMotionDetected(channel);
    }
    std::atomic<MotionEventSink *> target{nullptr};
  };

  StationConfig &config_;
  const StationCaptureApi &capture_;
  CaptureChannels &channels_;
  MainThreadTasks &mainThread_;
  EdgeRelay edges_;
  MotionAnalysis motion_;
  MotionAlarmServices services_{motion_, alarm_};  // keeps a reference only; alarm_ is made next
  AlarmSounds sounds_;
  CAlarmWorker alarm_;
  station::StreamOutput slots_;
  OutputHotkeys hotkeys_;
  std::unique_ptr<ChatDesktop> chatDesktop_;
  CQQShow chat_;
  std::unique_ptr<MotionAlarmEntry> entry_;
  std::unique_ptr<MainThreadMotionEvents> events_;
  bool callbacksRegistered_ = false;
  std::shared_ptr<StationAlarms *> alive_;  // hot-key tasks check it
};

}  // namespace station::app
