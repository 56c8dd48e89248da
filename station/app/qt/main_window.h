// CPallasDlg: the station's main window on Qt Widgets. It builds the chosen skin, owns the 36
// channel views and the layouts model, implements what start-up, shutdown, capture control and
// recording ask of the window (StationShell), and turns the window's messages (view clicks,
// drops, button commands, the start-up mode) into the layout operations.
//
// Drawing that is not a paint of its own widget (the selection frame around a cell, the record
// dot that the recorder asks for) is kept as state and painted by an overlay over the video area.
//
// Threads: the UI thread. The capture library's video-status callback only posts a message here.
// Lifetime: construct, then attach the StationApp (which needs the window as its shell); the
// window outlives the app's run and is destroyed after the app.
#pragma once

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

#include "platform/ui/messages.h"
#include "station/app/layout_model.h"
#include "station/app/station_app.h"
#include "station/ptz/ptz_control.h"
#include "station/ptzui/page_context.h"
#include "station/ui/skin_builder.h"
#include "float_window.h"
#include "video_view.h"

class QMenu;

namespace station {
class SnapshotImage;
}  // namespace station

namespace station::users {
class admin_login_form;
class CLOG_FORM;
}  // namespace station::users

namespace station::ptzui {
class CDlgPtzPosForm;
class CPtzFormCtl;
class CVideoSettingCtl;
}  // namespace station::ptzui

namespace station::app {

inline constexpr uint32_t WM_TRAY_NOTIFY = 0x464;
inline constexpr uint32_t WM_STATION_STARTUP_MODE = 0x532;
// Private: a channel's video status, posted from the capture library's thread (channel, lost).
inline constexpr uint32_t WM_STATION_VIDEO_STATUS = 0x8001;
inline constexpr int kClockTimerId = 1224;
// The channel menu's record items.
inline constexpr int kMenuRecordOn = 32795, kMenuRecordOff = 32797, kMenuAllRecordOn = 32790,
                     kMenuAllRecordOff = 32791;

class StationMainWindow final : public QWidget, public StationShell {
 public:
  StationMainWindow();
  ~StationMainWindow() override;

  // The station's queue to the UI thread is drained by this window's event loop from now on.
  void Attach(StationApp *app);
  // The splash window: "mlogin.dll" in the program folder, else the built-in picture; centred on
  // the screen until the station has started.
  void ShowSplash();
  QWidget *SplashWindow() const { return splash_; }
  QWidget *NoDiskWindow() const { return noDiskWindow_; }
  plat::WindowHandle Handle() const { return port_->Handle(); }
  CVideoView *View(int slot) const { return views_[static_cast<size_t>(slot)]; }
  const LayoutModel *Layout() const { return layout_ ? &*layout_ : nullptr; }
  station::CPtzControl *Ptz() const { return ptz_.get(); }
  // The floating PTZ panel, the preset form and the colour panel: null until first opened.
  station::ptzui::CPtzFormCtl *PtzPanel() const { return ptzPanel_; }
  station::ptzui::CDlgPtzPosForm *PresetForm() const { return presetForm_; }
  station::ptzui::CVideoSettingCtl *ColourPanel() const { return colourPanel_; }
  station::ui::MainWindowSkin *Skin() const { return skin_.get(); }
  // The login panel and the log viewer, made on first use (null before); children of the window.
  station::users::admin_login_form *LoginPanel() const { return loginPanel_; }
  station::users::CLOG_FORM *LogViewer() const { return logViewer_; }
  // True once the window's run should end (the program's loop stops).
  bool RunEnded() const { return runEnded_; }

  // ---- StationShell ----
  int BuildUi() override;
  void AddTrayIcon() override;
  void ResetViews() override;
  void StartClockTimer() override;
  void ShowChannelViews() override;
  int MessageBox(int captionStringId, int textStringId, unsigned type) override;
  void PostStartupMode() override;
  void EndDialog() override;
  void CloseSplash() override;
  void PlaceStateButtons(bool loggedIn) override;
  void HideMainWindow() override;
  void CloseFloatingWindows() override;
  void DestroyPanels() override;
  void DestroyChannelTree() override;
  bool RunLoginPanel() override;
  void OnClockTick() override;
  void StopPageRotation() override;
  void TearDownWindow() override;

  // ---- StationWindow (capture control and recording) ----
  void LayOutForChannels(int count) override;
  void SetUpForumLink() override;
  void MarkViewWithoutChannel(int view) override;
  bool AttachChannelView(int slot, int channel, VexoWindowHandle &window, VexoRect &rect) override;
  bool ShowsInFloatingWindow(int channel) override;
  void StartFloatingPreview(int channel) override;
  int FillChannelTree() override;
  void RefreshDialogData() override;
  void UpdateDiskCaption(const std::string &text) override;
  void DrawRecordingFrame(int channel) override;
  void ShowNoDiskWindow() override;
  void ShowMessage(int captionStringId, int textStringId) override;
  void RefreshChannelPanel() override;
  bool CheckLogin() override;

  // ---- Layout operations (the window's commands route here) ----
  void ApplyChannelLayout(int count);
  // The screen took a new size: the window, the skin and the views are laid out for it (a
  // 1024 x 768 screen gets the 800 x 600 window, any other a maximised one).
  void OnDisplayChange(int screenWidth, int screenHeight);
  void SplitCommand(int split);
  void SingleViewCommand();
  void ToggleFullScreen();
  void ShowPage(int forward);
  void TogglePageRotation();
  intptr_t OnViewDrop(CVideoView &target, std::span<const uint8_t> data);

  // ---- Menus: built for the moment they open, deleted when they close; each item runs its
  // command id through the window's command handler. ----
  // The channel views' menu prepared for a channel (texts, check mark, greyed items).
  QMenu *ChannelViewMenu(int channel);
  QMenu *ChannelTreeMenu();
  QMenu *PictureMenu();

  // ---- Floating channel windows ----
  void FloatChannel(int channel);
  void FloatAllChannels();
  void CloseFloatingChannel(int channel);
  void CloseAllFloating();
  // Every floating window made, in the order they were made.
  const std::vector<CShowFrameVideo *> &FloatWindows() const { return floatWindows_; }
  CShowFrameVideo *FloatWindowOf(int channel) const;
  // A snapshot viewer window: the window keeps it until it ends or the teardown destroys it.
  void AddSnapshotViewer(QWidget *viewer) { snapshotViewers_.push_back(viewer); }
  // The snapshot viewers still open, in the order they were made.
  const std::vector<QWidget *> &SnapshotViewers() const { return snapshotViewers_; }
  // Shows a snapshot's picture in a new viewer at the client top-left + (50, 50), 352 x 288, on
  // top, and lists it; an ended viewer leaves the list and is deleted.
  void ShowSnapshotViewer(std::unique_ptr<station::SnapshotImage> image);
  QSystemTrayIcon *TrayIcon() const { return tray_; }
  bool AudioPreviewOn(int channel) const {
    return channel >= 0 && channel < kSlotCount && audioPreview_[static_cast<size_t>(channel)];
  }

  // The record dots and the selection frame the overlay paints (window coordinates).
  struct Dot {
    LRect rect;
    uint32_t colour;
  };
  const std::map<int, Dot> &Dots() const { return dots_; }
  // The clock timer's part each second: the latest video status of every channel applied again.
  void ApplyReportedVideoStatus();
  // The picture the window last gave channel's indicator (0: none yet).
  int IndicatorBitmap(int channel) const {
    return channel >= 0 && channel < kSlotCount ? indicatorBitmap_[static_cast<size_t>(channel)] : 0;
  }
  LRect SelectionFrame() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  intptr_t OnMessage(const plat::ui::Message &message);
  void OnCommand(int id);
  void OpenMenu(QMenu *menu);
  void AddCommand(QMenu *menu, int command, const QString &text);
  void OnViewMenu(int slot);
  void OnTreeMenu(int channel);
  void SetAudioPreview(bool on);
  void FollowAudioPreview(int oldChannel, int newChannel);
  void ShowAudioButtons(bool previewOn);
  void StartRecordPlayer();
  void OpenLogViewer();
  void LockCommand();
  // The PTZ panel, the preset form and the colour panel: made on first use, then shown again.
  void OpenPtzPanel();
  void OpenPresetForm();
  void OpenColourPanel();
  station::ptzui::StationPageContext PanelContext();
  // The settings command: the login and right checks, then the settings dialog.
  void OpenSettings();
  // The network-status button: disconnect, or connect through the connection form.
  void NetworkStatusCommand();
  // Exit of the settings dialog: every opened channel previews in its view or floating window again.
  void RestorePreviews();
  void OnPresetSpin(int delta);
  void TvOutputCommand(int command);
  // The current channel to the stream output and the chat remote control.
  void StreamOutputCommand();
  // The current channel's view shows the motion-tracking picture, or the preview again.
  void MotionTrackingCommand();
  // Before the settings dialog: every view that shows a tracking picture previews again.
  void StopMotionTracking();
  void QualityCommand(int command);
  // ---- Recording commands (main_window_recording.cpp) ----
  static bool IsRecordCommand(int control);
  // 1004, 1005, 1006, the channel menu's record items and the channel panel's headers.
  void RecordCommand(int control);
  // A header of the V1 channel panel: the panel shows recording, alarm or audio switches.
  void PanelModeCommand(int mode);
  PanelMode ChannelPanelMode() const;
  // A click on channel's indicator: its switch of the panel's mode goes the other way.
  void OnChannelRecordToggle(int channel);
  void SwitchMotionAlarm(int channel, bool on);
  // The indicators and the record dots follow the channels' switches and recordings.
  void RecordStateShown();
  void RefreshIndicators();
  void DropStaleDots();
  // The overlay over the views after its selection frame or dots changed (its mask, then a repaint).
  void RefreshOverlay();
  void OnChannelPanelLaidOut();
  // A channel's video status (0 no picture, 1 picture, 2 picture and recording) on its indicator.
  void ShowIndicatorState(int channel, int state);
  void SetIndicatorBitmap(int channel, int bitmap);
  // The snapshot button: the current channel's picture to a BMP file and a viewer window.
  void SnapshotCommand();
  void StartFloatingPreview(CShowFrameVideo &window, int channel);
  void StopFloatingPreview(int channel, CShowFrameVideo &window);
  CVideoView *MainViewOf(int channel) const;
  void OnViewClick(int slot);
  void OnViewDoubleClick(int slot);
  void OnStartupMode();
  // The minimise button and start-up mode 1: into the tray, or minimised where there is none.
  void HideToTray();
  // Shown again from the tray, the tray menu or the "running" message, minimised or hidden.
  void ShowAgain();
  // A channel's video status on its indicator, and its video-loss alarm once per loss when armed.
  void OnVideoStatus(int channel, int lost);
  // Completion threads: every picture's status. Only a change is posted to the window; the clock
  // timer applies the latest of every channel each second (recording and alarm options changed
  // meanwhile). Posting every picture woke the window 400 times a second at 16 channels.
  static void VideoStatusCallback(int channel, int videoLost, void *user);
  // Moves the views where the model says and points every previewed channel at its view.
  void ApplyViews();
  void RetargetPreviews();
  void UpdateClockCaptions();
  void ShowControlPanels(bool show);
  int ChannelCount() const;
  SkinVariant Variant() const;

  StationApp *app_ = nullptr;
  plat::ui::MessagePort *port_;
  std::unique_ptr<station::ui::MainWindowSkin> skin_;
  station::ui::IndicatorStates indicatorStates_{};
  std::array<int, kSlotCount> indicatorShown_{};
  // The last video-lost flag each channel reported, and the last posted (-1: none yet).
  std::array<std::atomic<int>, kSlotCount> reportedLost_;
  std::array<std::atomic<int>, kSlotCount> postedLost_;
  std::array<int, kSlotCount> indicatorBitmap_{};  // what each indicator was last given
  std::array<CVideoView *, kSlotCount> views_{};
  std::array<bool, kSlotCount> floating_{};
  std::optional<LayoutModel> layout_;
  QWidget *overlay_ = nullptr;
  QTimer clockTimer_;
  QSystemTrayIcon *tray_ = nullptr;
  std::map<int, Dot> dots_;
  std::map<QWidget *, bool> panelsShown_;
  QRect normalGeometry_;
  QImage idlePicture_;
  QWidget *splash_ = nullptr;
  QWidget *noDiskWindow_ = nullptr;
  bool runEnded_ = false;
  std::vector<CShowFrameVideo *> floatWindows_;  // children of the window: deleted with it
  std::vector<QWidget *> snapshotViewers_;
  int m_nFloatWindowsCreated = 0;
  std::array<bool, kSlotCount> audioPreview_{};
  station::users::admin_login_form *loginPanel_ = nullptr;
  station::users::CLOG_FORM *logViewer_ = nullptr;
  std::unique_ptr<station::CPtzControl> ptz_;  // the PTZ buttons' controller, made with the skin
  // Tool windows of the window, deleted by DestroyPanels or the destructor (before ptz_ goes).
  station::ptzui::CPtzFormCtl *ptzPanel_ = nullptr;
  station::ptzui::CDlgPtzPosForm *presetForm_ = nullptr;
  station::ptzui::CVideoSettingCtl *colourPanel_ = nullptr;
};

}  // namespace station::app
