// What capture control and recording ask of parts of the station that are built elsewhere: the
// main window (layouts, views, captions, the channel tree, the disk-full window, the login check)
// and the alarm services (motion analysis, the alarm worker's marks, the first-start drive marks),
// and the live server's fan-out of frames to its clients.
//
// Until those parts exist, NoStationWindow(), NoAlarmServices() stand in: every call logs that the
// part is missing (once per operation) and reports failure where the call has a result.
#pragma once

#include <cstdint>
#include <string>

#include "vexohw.h"

namespace station {

// The main window. Called on the station's main thread only.
class StationWindow {
 public:
  virtual ~StationWindow() = default;

  // ---- Capture control ----
  // Lays the channel views out for count channels.
  virtual void LayOutForChannels(int count) = 0;
  // The forum link label: shown as a link or hidden, by skin and language.
  virtual void SetUpForumLink() = 0;
  // The view with index `view` shows no channel.
  virtual void MarkViewWithoutChannel(int view) = 0;
  // The view of display slot `slot` takes `channel`; its window and client rectangle (in the main
  // window's coordinates) for the preview. False when there is no such view.
  virtual bool AttachChannelView(int slot, int channel, VexoWindowHandle &window, VexoRect &rect) = 0;
  // The channel shows in its floating window, and restarting that window's preview.
  virtual bool ShowsInFloatingWindow(int channel) = 0;
  virtual void StartFloatingPreview(int channel) = 0;
  // Fills the channel tree; its result (negative on failure).
  virtual int FillChannelTree() = 0;
  // The dialog's controls take their data again (after a settings message).
  virtual void RefreshDialogData() = 0;

  // ---- Recording ----
  // The disk caption shows text (string 374 and the record drive).
  virtual void UpdateDiskCaption(const std::string &text) = 0;
  // The channel's view draws its recording frame (in single view only for the current channel).
  virtual void DrawRecordingFrame(int channel) = 0;
  // The disk-full window (created once, shown topmost).
  virtual void ShowNoDiskWindow() = 0;
  // A message box with the texts of two string-table entries.
  virtual void ShowMessage(int captionStringId, int textStringId) = 0;
  // The channel panel shows the channels' record, alarm and audio switches again.
  virtual void RefreshChannelPanel() = 0;
  // The login check of the commands: true when a user is logged in, else runs the login panel and
  // answers whether it logged someone in.
  virtual bool CheckLogin() = 0;
};

// The alarm worker and motion analysis. Main thread only.
class AlarmServices {
 public:
  virtual ~AlarmServices() = default;
  // Binds motion analysis to the channel (no window) and starts its worker.
  virtual void SelectMotionChannel(int channel) = 0;
  // The channel's view shows the motion-tracking picture instead of the preview.
  virtual bool MotionTrackShown(int channel) = 0;
  // First start: marks every drive but the system drive for recording and saves the settings.
  virtual void MarkSystemDriveAndSaveConfig() = 0;
  // Clears the alarm worker's motion-alarm mark of the channel.
  virtual void ClearMotionAlarmMark(int channel) = 0;
  // Unbinds motion analysis from every channel's window.
  virtual void UnbindMotionWindows() = 0;
  virtual void StopMotionWorker(int channel) = 0;
};

// The live server's fan-out of encoded frames to its TCP and P2P clients.
// Called on the capture library's threads, inside its delivery lock: copy what you keep, never
// wait. The frame (length bytes, header included) is valid only during the call.
class LiveFanOut {
 public:
  virtual ~LiveFanOut() = default;
  // True while the live server's listening socket is open.
  virtual bool Listening() = 0;
  virtual void FanOutStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
  virtual void FanOutSubStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
  virtual void FanOutQcifStream(int channel, const uint8_t *frame, int length, int frameType) = 0;
};

StationWindow &NoStationWindow();
AlarmServices &NoAlarmServices();

}  // namespace station
