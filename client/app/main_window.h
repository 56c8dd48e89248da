// CPallasDlg: Farview's main window, a 1024 x 768 borderless window with the 36 video windows,
// their grid layouts (4, 9, 16, 25, 36 or the selected one alone), full screen, the loop display,
// the selection frame, the tool buttons, the clock, the tray icon and the commands that connect
// the video windows to their stations' channels. Stream client i (CPlayer) plays window i's
// stream on playback port i.
//
// Threads: everything runs on the user-interface thread; the stream clients' receive threads and
// the playback library's threads only draw into the views (their own locks).
// Lifetime: the stations, the services and the stream clients are the caller's and outlive the
// window; DestroyWindow ends every stream before the window goes.
#pragma once

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "client/station_store.h"
#include "client/stream_player.h"
#include "client_art.h"
#include "client_services.h"
#include "platform/ui/messages.h"
#include "video_view.h"

namespace station::app {
class CDlgShowImage;
}

namespace client::app {

inline constexpr int kWindowCount = 36;
inline constexpr int kClockTimerId = 1224;
inline constexpr int kLanguageChinese = 0, kLanguageEnglish = 1;
inline constexpr const char *kIdlePictureFile = "bk.dll";
inline constexpr const char *kSplashPictureFile = "mlogin.dll";
inline constexpr const char *kLogoPictureFile = "small_logo.dll";

// Commands of the window's menus.
inline constexpr int ID_TRAY_EXIT = 32772, ID_TRAY_SETTINGS = 32774, ID_TRAY_OPEN = 32781;
inline constexpr int ID_START_ALL_REC = 32790, ID_CLOSE_ALL_REC = 32791, ID_FULL_SCREEN = 32793;
inline constexpr int ID_START_CUR_REC = 32795, ID_CLOSE_CUR_REC = 32797;
inline constexpr int ID_CONNECT_CUR = 32814, ID_CLOSE_CUR = 32815, ID_CONNECT_ALL = 32816, ID_CLOSE_ALL = 32817;
// Posted by the playback library's decode callback once a snapshot's picture of a window was
// grabbed (wParam the window).
inline constexpr uint32_t WM_SNAPSHOT_READY = 0x469;
// A snapshot viewer stands this far right and down of the window's client origin.
inline constexpr int kSnapshotViewerOffset = 50;

// The cells of an n x n grid over an area: n * n rectangles, row-major.
using GridTable = std::vector<QRect>;
// fullScreen: cells rounded up over the screen; otherwise rounded down with one-pixel borders.
GridTable BuildGrid(const QRect &area, int n, bool fullScreen);
// The grid size of a layout count (4 -> 2, 9 -> 3, ...; any other count -> 6).
int GridSizeOf(int layoutCount);
// The disk caption's text ("Disk: " and a record drive's root) on one line `width` pixels wide:
// whole when it fits; else what comes before the root ("Disk: ") always whole, then "…" and as
// many of the root's last folders as fit, each whole, the folder's own name first of all; a name
// too long even alone keeps as much of its end as fits.
QString ElideDiskCaption(const QString &whole, const QFontMetrics &metrics, int width);

// The idle picture: "bk.dll" (a 24-bit BMP) in folder, else the built-in one; a picture of any
// size other than 320 x 240 is not used (null image: empty windows are black).
QImage LoadIdlePicture(const std::string &folder);

struct MainWindowParts {
  StationStore &stations;
  ClientServices &services;
  std::array<CPlayer, kWindowCount> &players;
  int language = kLanguageEnglish;
  // The program's end releases the playback library (Play_RealeseDDraw); tests that open further
  // windows in the same process keep it.
  bool releaseLibraryAtEnd = true;
};

class CPallasDlg : public QWidget {
 public:
  explicit CPallasDlg(MainWindowParts parts);
  ~CPallasDlg() override;

  // OnInitDialog: language, settings, captions, tray icon, buttons, logo, the video windows.
  void InitDialog();
  // WM_DESTROY: every stream and recording closed, the tray icon removed, the ports 0..35 stopped
  // and closed, then the playback library released. Runs once.
  void DestroyWindow();
  // True once the exit command ended the window.
  bool Ended() const { return ended_; }

  // --- Layout (Qt-free state, applied to the views) ---------------------------------------------
  void SetUpVideoWindows();
  void SetLayout(int count);
  void PlaceWindows(int count);
  void RelayoutWindows(bool fullScreen);
  void ToggleFullScreen();
  void ShowToolControls(bool show);
  void ShowSingleWindow();
  void StepLoopDisplay();
  // Timer 1224: the clock, the record segments, the loop display.
  void OnTimer();

  // --- Commands ----------------------------------------------------------------------------------
  void OnCommand(int id);
  int SetPanelLock(int lock);
  void ConnectSelectedWindow();
  void CloseSelectedWindow();
  void ConnectAllWindows();
  void CloseAllWindows();
  void ExitClient();
  // The snapshot button (1007): asks for the next picture of the selected window's stream; its
  // arrival (WM_SNAPSHOT_READY) saves it as a BMP file and shows it in a viewer.
  void TakeSnapshot();
  intptr_t OnMessage(const plat::ui::Message &message);
  // The record pair: stop-all (1006) shown while recording started, else start-all (1005).
  void ShowRecordingButtons(bool recordingStarted);
  void SetDiskCaption(const std::string &text);

  // --- State, for the other parts of the client and tests ----------------------------------------
  int Selected() const { return selected_; }
  bool SingleWindow() const { return single_; }
  int LayoutCount() const { return layoutCount_; }
  bool FullScreen() const { return fullScreen_; }
  bool LoopOn() const { return loopOn_; }
  bool Unlocked() const { return unlocked_; }
  int Language() const { return language_; }
  bool SoundWanted(int window) const { return soundWanted_[static_cast<size_t>(window)] != 0; }
  CVideoView *View(int window) const { return views_[static_cast<size_t>(window)]; }
  FaceButton *Button(int id) const;
  QLabel *Caption(int id) const;
  QMenu *ViewMenu() const { return viewMenu_; }
  QMenu *TrayMenu() const { return trayMenu_; }
  const QImage &IdlePicture() const { return idle_; }
  // The rectangle of the red selection frame; empty when none is drawn.
  QRect SelectionFrame() const { return frame_; }
  QRect NormalArea() const { return normalArea_; }
  // -1, or the window's own index while its snapshot waits for a picture.
  int SnapshotMarker(int window) const { return snapshotMarkers_[static_cast<size_t>(window)]; }
  // The snapshot viewers still open, oldest first.
  const std::vector<station::app::CDlgShowImage *> &SnapshotViewers() const { return viewers_; }
  int windowsInUse = 0;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  void PlaceButtons();
  void MakeCaptions();
  void MakeMenus();
  void MakeTray();
  void SelectWindow(int window, bool changeSound);
  void DrawCellFrame(bool selected, const QRect &rect);
  void ClearCellFrames();
  QRect SelectedRect() const;
  const GridTable &CurrentTable() const;
  QRect CurrentArea() const { return fullScreen_ ? fullArea_ : normalArea_; }
  // tellRefusal: a station that refuses the user or password says so in a message box. pass: the
  // Connect All pass connecting (0 for none), which gives up once a newer pass began.
  bool ConnectWindow(int window, bool soundFirst, bool tellRefusal, unsigned pass = 0);
  void CloseEndedStreams();
  void CloseWindowStream(int window, bool stopRecord);
  void ApplySoundRule(int window);
  void ShowButton(int id, bool show);
  void EnableButton(int id, bool enable);
  void ShowClock(const plat::LocalDateTime &now);
  void OnSnapshotReady(int window);
  void CancelSnapshot(int window);
  QString Text(const char *english, const char *chinese) const;
  int WindowsInUse() const;

  MainWindowParts parts_;
  plat::ui::MessagePort *port_;
  int language_ = kLanguageEnglish;
  bool unlocked_ = true;
  bool fullScreen_ = false;
  QRect savedGeometry_;
  bool loopOn_ = false;
  int loopTicks_ = 0;
  int loopSavedSelection_ = 0;
  int loopPageStart_ = 0;
  bool settingsBusy_ = false;
  std::array<int, kWindowCount> soundWanted_{};
  std::array<int, kWindowCount> snapshotMarkers_{};
  std::vector<station::app::CDlgShowImage *> viewers_;
  bool single_ = false;
  int layoutCount_ = 9;
  int selected_ = 0;
  QRect normalArea_{22, 21, 862, 671};  // left 22, top 21, right 884, bottom 692
  QRect fullArea_;
  std::map<int, GridTable> normalGrids_, fullGrids_;
  int normalGrid_ = 3, fullGrid_ = 3;
  QRect frame_;
  std::array<CVideoView *, kWindowCount> views_{};
  std::map<int, FaceButton *> buttons_;
  std::map<int, QLabel *> captions_;
  QMenu *viewMenu_ = nullptr;
  QMenu *trayMenu_ = nullptr;
  QSystemTrayIcon *tray_ = nullptr;
  QTimer timer_;
  QImage idle_;
  bool ended_ = false;
  bool destroyed_ = false;
  unsigned connectRun_ = 0;  // counts Close All (and the end): connects begun before it give up
  // Connect All: its passes counted (a pass gives up once a newer one began), whether one runs on
  // this thread's stack, the window it connects, and whether a newer pass waits for it to return.
  unsigned connectAllPass_ = 0;
  bool connectAllBusy_ = false;
  int connectAllWindow_ = 0;
  bool connectAllWanted_ = false;
};

}  // namespace client::app
