// CVideoPlayerDlg: the record player's main window. A borderless window over the whole screen with
// the 36 panes (pane k plays port k of the playback library and shows channel k), the record list
// of the loaded day with its channel filter, the date caption and the four status captions, the
// buttons of the dialog, and the pane layouts: the 4-, 9-, 16- and 36-pane grids over the video
// area or the screen, the selected pane with its frame, the maximised pane and full screen.
//
// It hosts the day time bar (in place of static 1060) and the month calendar, and is their
// PlayerWindowLink. The other parts of the player (synchronized playback, snapshots and menus, the
// skin, the re-index dialog) are reached through PlayerParts (player_parts.h); what they do is
// theirs, the window only calls them where its own steps say so.
//
// Messages: the window's port takes the messages of player_messages.h, posted from any thread;
// each carried heap object (a date, a RecordRef) belongs to the window, which frees it.
// Threads: the UI thread, except the time bar's query thread (which fills the day's buckets and
// posts WM_PLAYER_DAY_LOADED), the reverse-step timer (the process clock's timer thread, which
// only calls PlaybackPart::ReverseStepTick) and the playback library's player threads (the decode
// callback and the pictures presented into the panes).
// Lifetime: construct, SetParts, InitDialog; the window ends with EndDialog (Exit) and is then
// destroyed, which closes every port and shuts the playback library down before the panes go.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <string>
#include <mutex>
#include <tuple>

#include "pane_layout.h"
#include "platform/clock.h"
#include "platform/controls/list_controls.h"
#include "platform/ui/messages.h"
#include "recplayer/sync/playback_library.h"
#include "player_messages.h"
#include "player_pane.h"
#include "player_parts.h"
#include "recplayer/record_store.h"
#include "recplayer/widgets/calendar.h"
#include "recplayer/widgets/day_buckets.h"
#include "recplayer/widgets/time_bar.h"

class QComboBox;
class QPainter;
class QDialog;
class QMenu;
class QAction;

namespace recplayer::ui {

// The record list 1097: a list whose cells are never edited, whose double click is the window's.
class CRecordList : public vexo::controls::CComboListCtrl {
 public:
  CRecordList(QWidget *parent, std::function<void()> onDoubleClick);

 protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  std::function<void()> onDoubleClick_;
};

struct PlayerWindowOptions {
  // The screen size the layouts use; 0: the primary screen's.
  int screenWidth = 0, screenHeight = 0;
  // The mount points whose record folders the store looks at; unset: the mounted drives.
  std::optional<std::vector<std::string>> drives;
  // The playback library; empty: its name in the program folder.
  std::string libraryPath;
  // The folder Save As copies into; unset: the desktop's folder dialog. Empty answer: cancelled.
  std::function<std::string()> chooseFolder{};
  // The record file of file play; unset: the desktop's file dialog. Empty answer: cancelled.
  std::function<std::string()> chooseFile{};
  // Shows a popup menu (unset: at the cursor, until it closes) and runs a modal dialog (unset: exec).
  std::function<void(QMenu &)> trackMenu{};
  std::function<void(QDialog &)> runDialog{};
  // The ALSA control device of the master volume.
  std::string mixerDevice = "default";
};

class CVideoPlayerDlg final : public QWidget, public PlayerWindowLink {
 public:
  explicit CVideoPlayerDlg(PlayerWindowOptions options = {});
  ~CVideoPlayerDlg() override;

  // Puts the given parts in place of the window's own (null ones are kept); before InitDialog.
  void SetParts(PlayerParts parts);
  // The start: drive table, skin, today's date and its query, the timers, the panes, 4 panes.
  void InitDialog();
  // Exit: the window's run ends (the program's loop stops); the window is then destroyed.
  void EndDialog();
  bool Ended() const { return ended_; }

  plat::WindowHandle Handle() const { return port_->Handle(); }
  CVideoView *Pane(int k) const { return panes_.at(static_cast<size_t>(k)); }
  CRecordList *RecordList() const { return recordList_; }
  QComboBox *ChannelFilter() const { return channelFilter_; }
  QWidget *Control(int id) const { return plat::ui::FindControl(this, id); }
  QString CaptionText(int id) const;
  const QImage &IdleImage() const { return idleImage_; }
  RecordStore &Store() { return store_; }
  DayBuckets &Buckets() { return buckets_; }
  CPlayerToolBar *TimeBar() const { return timeBar_; }
  CCalendarCtrl *CalendarCtrl() const { return calendar_; }
  sync::PlaybackLibrary &Library() { return library_; }
  const PlayerWindowOptions &Options() const { return options_; }
  PlayerParts &Parts() { return parts_; }
  const PaneGrids &Grids() const { return grids_; }
  // The rectangle of pane k in the current grid (the full-screen one while in full screen).
  plat::Rect PaneRect(int k) const;
  // The frames drawn around panes since the area under them was last repainted, by rectangle:
  // true the selection colour, false the normal one.
  std::map<std::tuple<int, int, int, int>, bool> DrawnFrames() const { return frames_; }

  // ---- Window state ----
  int listMode = 0;  // 0 file list, 1 time list
  int maximised = 0;
  int fullScreen = 0;
  int splitCount = 4;
  int soundOn = 0;
  int syncEnabled = 0;
  int playing = 0;
  int year = 0, month = 0, day = 0;  // the date caption
  OleDateTime selectedDay;
  int screenWidth = 0, screenHeight = 0;
  int currentPane = 0;
  int displayMode = 0;  // 0 normal, 3 forced RGB
  // 1 from Capture until the pane's next decoded picture was grabbed (read on the player threads).
  std::array<std::atomic<int>, kPaneCount> snapshotRequest{};
  // The last grabbed picture: blue, green, red rows top to bottom. Written by the decode callback
  // on a player thread, read by the window thread; both under the mutex.
  struct SnapshotBuffer {
    std::mutex mutex;
    std::vector<uint8_t> bgr;
    int width = 0, height = 0;
  } snapshot;

  // ---- Pane layouts ----
  void SetLayoutMargins(int margin);
  void ComputeNormalGrids();
  void ComputeFullScreenGrids();
  void LayoutPanes(int count);
  void ApplySplit(int count);
  void RelayoutPanes(bool full);
  void ToggleFullScreen();
  void ShowChrome(bool show);
  void DrawPaneFrame(bool highlight, const plat::Rect &rect);
  // Paints the pane frames with painter, whose device lies at origin of the window.
  void PaintFrames(QPainter &painter, QPoint origin);
  // The click on a pane (WM_VIEW_CLICK).
  void OnPaneClick(int pane);
  void ToggleMaximised();

  // ---- Captions and the record list ----
  void UpdateStatusCaption(int pane, int kind);
  void FillRecordList();
  // The date caption from year, month and day.
  void WriteDateCaption();

  // ---- A pane's file (the opening order every player of a pane uses) ----
  // Opens path on the pane's port and starts it into the pane: Play_Stop, Play_CloseFile,
  // Play_OpenFile, the callbacks, the end message (WM_PLAYER_FILE_END), Play_Play,
  // Play_SetSearchIndex, Play_SetPlayedTime(0), and Play_PlaySound when the sound is on. False
  // (and the pane idle) when the file does not open.
  bool OpenRecordInPane(int pane, const std::string &path);
  // Play_Stop, the pane idle, Play_CloseFile.
  void ClosePane(int pane);

  // ---- PlayerWindowLink: what the calendar and the record file list ask (posted to the window) ----
  bool LoadDay(const OleDateTime &day) override;
  bool PlayEntry(const RecordRef &entry) override;
  bool SelectPane(int pane) override;

  // ---- What the parts use ----
  void ShowControl(int id, bool show);
  void EnableControl(int id, bool enable);
  // Repaints rect of the window; the pane frames inside it are painted over.
  void InvalidateArea(const plat::Rect &rect);
  // The file of file play ("mp4,avi"); empty when cancelled.
  std::string ChooseFile();
  // The pane menu's selection: the frame and the sound move to pane, nothing else changes.
  void SelectForSound(int pane);
  // Menu 203 with the display mode marked, its commands going to OnCommand.
  std::unique_ptr<QMenu> MakePaneMenu();
  QAction *AddMenuCommand(QMenu &menu, int id, const QString &text);
  void TrackMenu(QMenu &menu);
  void RunDialog(QDialog &dialog);

  // ---- Message and command dispatch ----
  intptr_t OnMessage(const plat::ui::Message &message);
  void OnCommand(int id);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void CreateControls();
  void SetUpRecordList();
  void LoadIdlePicture();
  void OnDatePicked(const OleDateTime &date);
  void OnDayReset();
  void OnSyncEnable(bool enable);
  void OnListMode(int mode);
  void OnMonthYear(int id);
  void OnDateSelect();
  void OnSearch();
  void OnRecordListDoubleClick();
  void OnSaveAs();
  void OnSelectAll();
  void RepaintUnderPanes(const QRect &area);
  void PostDate(const OleDateTime &date);

  PlayerWindowOptions options_;
  plat::ui::MessagePort *port_;
  sync::PlaybackLibrary library_;
  RecordStore store_;
  DayBuckets buckets_;
  PlayerParts parts_;
  CPlayerToolBar *timeBar_ = nullptr;
  CCalendarCtrl *calendar_ = nullptr;
  PaneGrids grids_;
  std::array<CVideoView *, kPaneCount> panes_{};
  CRecordList *recordList_ = nullptr;
  QComboBox *channelFilter_ = nullptr;
  QImage idleImage_;
  std::map<std::tuple<int, int, int, int>, bool> frames_;
  plat::TimerId secondTimer_ = 0;
  QRect savedGeometry_;
  Qt::WindowFlags savedFlags_;
  bool ended_ = false;
  bool closing_ = false;  // the destructor runs: queued messages only free what they carry
};

}  // namespace recplayer::ui
