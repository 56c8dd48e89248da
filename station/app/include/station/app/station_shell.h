// What start-up and shutdown ask of the station's main window beyond what capture control and
// recording ask of it (StationWindow): building the skinned window, the tray icon, the views and
// their layouts, the clock timer, message boxes, the login panel, and ending the window's run.
// The Qt main window implements it; tests use a double that records the calls.
//
// Threads: the UI thread only.
#pragma once

#include "station/record/station_peers.h"

namespace station::app {

// Message box buttons and answers.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbIconExclamation = 0x30;
inline constexpr unsigned kMbSystemModal = 0x1000;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class StationShell : public StationWindow {
 public:
  // Builds the skinned window; answers the skin byte ("skin.dll", 0 when missing or unreadable).
  virtual int BuildUi() = 0;
  virtual void AddTrayIcon() = 0;
  // Clears the views' per-channel state and the floating-window marks, leaves full screen and
  // page rotation, and lays out the 36 views afresh.
  virtual void ResetViews() = 0;
  // The one-second timer (id 1224).
  virtual void StartClockTimer() = 0;
  // Numbers, measures and shows the 36 views.
  virtual void ShowChannelViews() = 0;
  // A box with the texts of two string-table entries; kIdOk or kIdCancel.
  virtual int MessageBox(int captionStringId, int textStringId, unsigned type) = 0;
  // Queues the start-up window mode (WM_STATION_STARTUP_MODE) to the window.
  virtual void PostStartupMode() = 0;
  // Ends the window's run once the current handler returns (the program then ends).
  virtual void EndDialog() = 0;
  virtual void CloseSplash() = 0;
  // The lock and network-status buttons for the login state, the end of the initialisation.
  virtual void PlaceStateButtons(bool loggedIn) = 0;
  virtual void HideMainWindow() = 0;
  virtual void CloseFloatingWindows() = 0;
  // Destroys the PTZ, preset and colour panels when they exist.
  virtual void DestroyPanels() = 0;
  virtual void DestroyChannelTree() = 0;
  // Runs the login panel; true when someone logged in.
  virtual bool RunLoginPanel() = 0;
  // The one-second timer's work on the window: clocks (unless in full screen) and page rotation.
  virtual void OnClockTick() = 0;
  virtual void StopPageRotation() = 0;
  // The window's end: the arrow cursor, the tray icon removed, the snapshot viewers and the
  // floating windows destroyed, the idle picture freed, the disk-full warning destroyed.
  virtual void TearDownWindow() = 0;
};

}  // namespace station::app
