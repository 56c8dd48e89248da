// The station's motion analysis: the 36 motion workers, the raw-picture callback that feeds them,
// the glue that keeps the motion library's search area and minimum target size in step with the
// channels' settings, the main window's motion-tracking command, and the handler of a rectangle
// dragged on the motion settings page's view.
//
// Threads:
// - OnMotionRawFrame runs on the capture library's frame-completion thread (registered with
//   RegisterStreamReadCallback, this object as its user value). It only feeds the channel's
//   worker and, for a channel whose search area is not set yet, posts its setting to the main
//   thread; it never touches the settings itself.
// - Everything else runs on the station's main thread, which owns the settings (`config`).
// - A worker's verdict edges go to the MotionEventSink given at construction, on the worker's
//   thread.
//
// Lifetime: the object outlives the callback's registration; the destructor stops every worker.
// In the station the object lives inside the stream-output state, which builds and destroys it.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "station/alarm/motion_alarm_entry.h"
#include "station/alarm/motion_worker.h"
#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/main_thread_tasks.h"
#include "station/record/station_peers.h"
#include "vexohw.h"

namespace station {

// The main window's message for a rectangle dragged on the motion view (lParam: the four ints).
inline constexpr uint32_t kWmMotionRect = 0x531;
// The main window's context-menu command that shows the motion-tracking picture.
inline constexpr int kCommandMotionTracking = 32861;

struct MotionAnalysisPeers {
  StationConfig &config;
  const CaptureApi &capture;
  CaptureChannels &channels;
  MainThreadTasks &mainThread;
  MotionEventSink *events = nullptr;  // null: the main window does not exist
};

class MotionAnalysis {
 public:
  explicit MotionAnalysis(MotionAnalysisPeers peers);
  ~MotionAnalysis();
  MotionAnalysis(const MotionAnalysis &) = delete;
  MotionAnalysis &operator=(const MotionAnalysis &) = delete;

  // The capture library's RawFrameCallback for motion; user is this object (null: nothing).
  static void OnMotionRawFrame(int channel, const uint8_t *picture, int pixelFormat, int width, int height,
                               void *user);

  // Binds window (null: analysis without display) and rect to the channel in the motion library
  // after unbinding every channel, starts the channel's worker when analysis is off, and pushes
  // the channel's stored search area and minimum target to the library.
  void SelectMotionChannel(const VexoRect &rect, int channel, VexoWindowHandle window);
  // Unbinds every channel's view from the motion library.
  void UnbindMotionViews();
  // Reads both areas back from the library into the channel's settings and saves them.
  void SaveMotionAreas(int channel);
  // Stops the channel's worker; analysisOn stays as it is (the caller clears it first where the
  // feed should stop).
  void StopMotionWorker(int channel);
  void SetAnalysisOn(int channel, bool on);
  // The settings page's handler of a dragged rectangle: points are down x, up x, down y, up y in
  // the view; viewRect the view's rectangle in the page. Negative points become 0, the points
  // are ordered, the library stores the area and the settings are saved. Returns 1.
  int OnMotionRect(const VexoRect &viewRect, const int points[4]);
  // The main window's command: shows the motion-tracking picture of the current channel in its
  // view (window, client rect) instead of the capture preview, or gives the view back.
  void ToggleMotionTracking(VexoWindowHandle window, const VexoRect &clientRect);
  bool MotionTrackingShown(int channel) const;
  // Gives a channel's view (window, client rect) back to the capture preview when it shows the
  // tracking picture (the settings dialog takes every view back before it opens).
  void StopMotionTracking(int channel, VexoWindowHandle window, const VexoRect &clientRect);
  // The settings of the channel changed on the main thread (its search area among them).
  void ChannelSettingsChanged(int channel);

  MotionWorker &Worker(int channel) { return *workers_[static_cast<size_t>(channel)]; }

 private:
  static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
  ChannelConfig &Config(int channel) { return config_.channels[static_cast<size_t>(channel)]; }
  void OnRawFrame(int channel, const uint8_t *picture, int width, int height);
  void SetSearchAreaToPicture(int channel, int width, int height);

  StationConfig &config_;
  const CaptureApi &capture_;
  CaptureChannels &channels_;
  MainThreadTasks &mainThread_;
  std::array<std::unique_ptr<MotionWorker>, kChannelCount> workers_;
  // Per channel: the search area is not set yet and no task to set it is waiting.
  std::array<std::atomic<bool>, kChannelCount> areaUnset_{};
  std::array<std::atomic<int>, kChannelCount> trackingShown_{};  // MotionTrackingShown
  std::shared_ptr<MotionAnalysis *> alive_;  // tasks posted to the main thread check it
};

// The alarm services that capture control and recording call, with motion analysis built: the
// motion calls go to `motion`, the motion-alarm marks to the alarm worker `wakeups`, the rest
// (first-start drive marks) to `rest`.
class MotionAlarmServices final : public AlarmServices {
 public:
  MotionAlarmServices(MotionAnalysis &motion, AlarmWakeups &wakeups, AlarmServices &rest = NoAlarmServices())
      : motion_(motion), wakeups_(wakeups), rest_(rest) {}
  void SelectMotionChannel(int channel) override { motion_.SelectMotionChannel(VexoRect{}, channel, nullptr); }
  bool MotionTrackShown(int channel) override { return motion_.MotionTrackingShown(channel); }
  void MarkSystemDriveAndSaveConfig() override { rest_.MarkSystemDriveAndSaveConfig(); }
  void ClearMotionAlarmMark(int channel) override { wakeups_.ClearMotionAlarmMark(channel); }
  void UnbindMotionWindows() override { motion_.UnbindMotionViews(); }
  // The feed stops with the worker, so that the next SelectMotionChannel starts it again.
  void StopMotionWorker(int channel) override {
    motion_.SetAnalysisOn(channel, false);
    motion_.StopMotionWorker(channel);
  }

 private:
  MotionAnalysis &motion_;
  AlarmWakeups &wakeups_;
  AlarmServices &rest_;
};

}  // namespace station
