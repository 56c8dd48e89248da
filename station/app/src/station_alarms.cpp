/*
 * StationAlarms builds the station's alarm side from the shared configuration, capture API,
 * channel table and main-thread queue: motion analysis, the alarm worker with its sound signals,
 * the stream-output slots, the output hotkeys and the chat remote timer. AttachRecorder must run
 * once a recorder exists: it chains the motion edges through a main-thread event queue to an alarm
 * entry that drives the recorder and alarm worker. Stop tears the parts down, and alive_ lets
 * hotkey tasks that are already queued notice that the object is gone.
 */
#include "station/app/station_alarms.h"

#include <algorithm>

#include "platform/clock.h"
#include "station/core/station_helpers.h"

namespace station::app {

namespace {

// The capture library's preview-thread callback for the stream output.
void OnPreviewedPicture(int channel, const uint8_t *picture, int pixelFormat, int width, int height, void *user) {
  // The user pointer is the address of slots_, which RegisterRawFrameCallbacks passes with this
  // callback.
  OnOutputRawFrame(channel, picture, pixelFormat, width, height, user);
}

// The pictures of an alarm are named by the station's clock, which tests drive.
time_t StationNow() { return static_cast<time_t>(plat::CurrentClock().EpochMs() / 1000); }

}  // namespace

// Unless the options supply their own alarm signals, the alarm worker signals through sounds_. It
// names pictures by StationNow.
StationAlarms::StationAlarms(AlarmSidePeers peers, AlarmSideOptions options)
    : config_(peers.config),
      capture_(peers.capture),
      channels_(peers.channels),
      mainThread_(peers.mainThread),
      motion_(MotionAnalysisPeers{peers.config, peers.capture, peers.channels, peers.mainThread, &edges_}),
      sounds_(options.soundDevice),
      alarm_(AlarmWorkerPeers{peers.config, peers.capture, peers.channels, peers.storage,
                              options.alarmSignals ? *options.alarmSignals : sounds_, std::move(options.sendMail),
                              &StationNow}),
      slots_(options.outputSlotPrefix),
      hotkeys_([this](int id) {
        // The task holds a weak pointer, and the destructor clears the pointed-to value, so a
        // hotkey task that runs after destruction does nothing.
        std::weak_ptr<StationAlarms *> alive = alive_;
        mainThread_.Post([alive, id] {
          if (auto self = alive.lock(); self && *self)
            (*self)->slots_.OnOutputHotkey(id, std::clamp((*self)->channels_.count.load(), 0, kChannelCount));
        });
      }),
      chatDesktop_(OpenX11ChatDesktop()),
      chat_(peers.config, *chatDesktop_),
      alive_(std::make_shared<StationAlarms *>(this)) {
  const StationCaptureApi &capture = capture_;
  // The lambda binds the capture API object rather than this. The cycle timer can switch audio
  // preview per handle without touching StationAlarms members.
  slots_.StartCycleTimer(StreamCyclePeers{config_, channels_, [&capture](int handle, int on) {
                                            return CallExport(capture.SetAudioPreview, handle, on);
                                          }});
}

StationAlarms::~StationAlarms() {
  // Stop runs before alive_ is cleared, so no worker or callback still feeds slots that are being
  // destroyed.
  Stop();
  *alive_ = nullptr;
}

void StationAlarms::AttachRecorder(Recorder &recorder) {
  entry_ = std::make_unique<MotionAlarmEntry>(MotionAlarmPeers{config_, recorder, alarm_});
  events_ = std::make_unique<MainThreadMotionEvents>(mainThread_, *entry_);
  // The target is published last, so motion threads only see events once the entry and queue
  // behind them exist.
  edges_.target.store(events_.get());
}

void StationAlarms::Stop() {
  chat_.StopQQRemoteTimer();
  UnregisterRawFrameCallbacks();
  hotkeys_.UnregisterOutputHotkeys();
  alarm_.StopAlarmWorker();
  for (int c = 0; c < kChannelCount; ++c) station::StopMotionWorker(motion_.Worker(c));
  // Clearing the target before Detach stops new motion edges from reaching the event queue while
  // it detaches.
  edges_.target.store(nullptr);
  if (events_) events_->Detach();
}

void StationAlarms::StopAlarmWorker() {
  alarm_.StopAlarmWorker();
  // The motion workers feed the alarm worker; they end with it, before capture is released.
  for (int c = 0; c < kChannelCount; ++c) station::StopMotionWorker(motion_.Worker(c));
}

bool StationAlarms::RegisterRawFrameCallbacks() {
  const int output = CallExport(capture_.RegisterRAWStreamDirectCallback, &OnPreviewedPicture,
                                static_cast<void *>(&slots_));
  const int motion = CallExport(capture_.RegisterStreamReadCallback, &MotionAnalysis::OnMotionRawFrame,
                                static_cast<void *>(&motion_));
  // The flag is set whatever the two results are, so UnregisterRawFrameCallbacks clears both
  // registrations even after a partial failure.
  callbacksRegistered_ = true;
  return output == 0 && motion == -1;
}

void StationAlarms::UnregisterRawFrameCallbacks() {
  // If nothing was ever registered, the capture library is not called at all.
  if (!callbacksRegistered_) return;
  CallExport(capture_.RegisterRAWStreamDirectCallback, RawFrameCallback{nullptr}, static_cast<void *>(nullptr));
  CallExport(capture_.RegisterStreamReadCallback, RawFrameCallback{nullptr}, static_cast<void *>(nullptr));
  callbacksRegistered_ = false;
}

// Success means the helper returned 0.
bool StationAlarms::WriteVirtualCameraRegistry() { return station::WriteVirtualCameraRegistry(config_.global) == 0; }

bool StationAlarms::RegisterOutputHotkeys() { return hotkeys_.RegisterOutputHotkeys(config_.global); }

}  // namespace station::app
