// The window's snapshots, sound and menus: the Capture command and the grab of the pane's next
// decoded picture (on the player thread), the snapshot viewers, Audio ON / OFF, the pane menu with
// its display mode, the list menu, the record file list dialog and the volume slider.
#include <QMenu>
#include <QPointer>

#include <cstring>
#include <mutex>
#include <vector>

#include "player_window.h"
#include "qt/snapshot_viewer.h"
#include "recplayer/widgets/record_file_list.h"
#include "station/alarm/snapshot.h"
#include "station/core/string_table.h"

namespace recplayer::ui {

namespace {

// The menu texts: English, and Simplified Chinese (with its X64 items); the other languages read
// the English ones.
struct MenuText {
  const char *english, *chinese;
};
// Picks the Chinese text only when the UI language is Simplified Chinese; every other language
// gets the English text. The chosen bytes are read as UTF-8.
QString Text(const MenuText &t) {
  return QString::fromUtf8(station::UiLanguage() == station::kLangSimplifiedChinese ? t.chinese : t.english);
}
bool Chinese() { return station::UiLanguage() == station::kLangSimplifiedChinese; }

// The snapshot path runs through three steps. Capture sets the current pane's request flag.
// GrabFrameForSnapshot, on the player thread, consumes that flag and fills the window's snapshot
// buffer. SnapshotReady copies the buffer into a viewer. Command handles only the ids it owns and
// returns false for the rest.
class WindowMenus final : public MenusPart {
 public:
  explicit WindowMenus(CVideoPlayerDlg &window) : w_(window) {}

  // Returns true for every id handled here, including the buttons that do nothing, and false for
  // any other id.
  bool Command(int id) override {
    switch (id) {
      case menu::kCapture: Capture(); return true;
      case menu::kFileList: RunFileList(); return true;
      // The mode number is stored as given: 0 for normal and 3 for forced RGB. MakePaneMenu checks
      // for 3 to tick the RGB item.
      case menu::kNormalMode: SetDisplayMode(0); return true;
      case menu::kForcedRgb: SetDisplayMode(3); return true;
      // Sound follows the current pane. The On and Off buttons swap visibility, so only the button
      // for the next action is shown.
      case id::kAudioOn:
        w_.soundOn = 1;
        w_.Library().Play_PlaySound(w_.currentPane);
        w_.ShowControl(id::kAudioOn, false);
        w_.ShowControl(id::kAudioOff, true);
        return true;
      case id::kAudioOff:
        w_.soundOn = 0;
        w_.Library().Play_StopSound();
        w_.ShowControl(id::kAudioOn, true);
        w_.ShowControl(id::kAudioOff, false);
        return true;
      // The help, snapshot, cut and cut-to-end buttons carry no command.
      case id::kHelp:
      case id::kSnapshot:
      case id::kCut:
      case id::kCutToEnd: return true;
      default: return false;
    }
  }

  bool PaneMenu(int pane) override {
    // Out-of-range panes are refused before any selection, so a bad index never reaches
    // SelectForSound.
    if (pane < 0 || pane >= kPaneCount) return false;
    w_.SelectForSound(pane);
    // The menu is owned here and is deleted at scope end, after TrackMenu returns. Its actions
    // reach OnCommand through the connections made by AddMenuCommand.
    std::unique_ptr<QMenu> menu = w_.MakePaneMenu();
    w_.TrackMenu(*menu);
    return true;
  }

  bool ListMenu() override {
    QMenu menu(&w_);
    QMenu *list = menu.addMenu("List");
    w_.AddMenuCommand(*list, menu::kFileList, Text({"Recoder file list", "文件列表"}));
    w_.TrackMenu(menu);
    return true;
  }

  bool SnapshotReady(int pane) override {
    if (pane < 0 || pane >= kPaneCount) return false;
    auto image = std::make_unique<station::SnapshotImage>();
    {
      // The copy runs under the same mutex the player thread takes when it writes the buffer, so a
      // half-written picture is never read.
      std::lock_guard<std::mutex> hold(w_.snapshot.mutex);
      // An empty buffer means no picture has been grabbed yet; nothing is shown and false is
      // returned.
      if (w_.snapshot.bgr.empty()) return false;
      image->SetImage(w_.snapshot.height, w_.snapshot.width, w_.snapshot.bgr);
    }
    // The viewer has the window as its Qt parent and calls deleteLater on itself when it ends, so
    // nothing here has to keep or free it.
    auto *viewer = new station::app::CDlgShowImage(&w_, [](station::app::CDlgShowImage &ended) { ended.deleteLater(); });
    viewer->SetImage(std::move(image));
    // The viewer is placed at a fixed offset from the window's top-left corner, in screen
    // coordinates.
    const QPoint origin = w_.mapToGlobal(QPoint(0, 0));
    viewer->setGeometry(origin.x() + station::app::kSnapshotViewerOffset, origin.y() + station::app::kSnapshotViewerOffset,
                        station::app::kSnapshotViewerWidth, station::app::kSnapshotViewerHeight);
    viewer->show();
    viewer->raise();
    w_.snapshotRequest[static_cast<size_t>(pane)] = 0;
    return true;
  }

  // Volume is handed to the skin part, and its result is returned unchanged.
  bool VolumeMoved(int position) override { return w_.Parts().skin->SetMasterVolume(position); }

  // The window pointer reaches this static function as the callback's user value, which
  // SyncPart::DecodeCallback sets.
  PlayDecodeCallback DecodeCallback() override { return &GrabFrameForSnapshot; }

 private:
  void Capture() {
    // Only the current pane is asked for a picture. GrabFrameForSnapshot reads and clears this
    // flag on the player thread.
    w_.snapshotRequest[static_cast<size_t>(w_.currentPane)] = 1;
    w_.Parts().playback->RestartActivePanes();  // a paused pane resumes so that a picture is decoded
  }

  void SetDisplayMode(int mode) {
    w_.displayMode = mode;
    w_.Library().SetDisplayCard_Mode(mode);
  }

  void RunFileList() {
    CRecFileList dialog(w_.Store(), w_.Buckets(), &w_, &w_);
    dialog.m_day = w_.selectedDay;
    dialog.m_nChannel = w_.currentPane;
    plat::LocalDateTime cursor;
    // The file list opens at the hour under the time bar's cursor. When that time cannot be turned
    // into local time, the hour is -1.
    dialog.m_nHour = OleToLocal(w_.TimeBar()->CursorXToTime(), cursor) ? cursor.hour : -1;
    dialog.FillFileList();
    w_.RunDialog(dialog);
  }

  // On the port's player thread, inside the library's decode-callback lock: the picture of a pane
  // that asked for a snapshot becomes the window's snapshot buffer, and the window is told.
  static void GrabFrameForSnapshot(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info,
                                   intptr_t user, intptr_t) {
    // user holds the window pointer set by SyncPart::DecodeCallback.
    auto *window = reinterpret_cast<CVideoPlayerDlg *>(user);
    if (!window || port < 0 || port >= kPaneCount || !picture || !info) return;
    // exchange reads and clears the flag in one step. Every decoded frame comes here, but each
    // Capture yields at most one grabbed picture.
    if (window->snapshotRequest[static_cast<size_t>(port)].exchange(0) == 0) return;
    // The picture's sides come with it: a picture shorter than they say is not read past its end.
    const int64_t needed = int64_t{info->width} * info->height * 2;
    // A dropped picture has already consumed the request, so another Capture is needed to try
    // again.
    if (info->width <= 0 || info->height <= 0 || size < needed) {
      LogPlayer("nivoplayer: a snapshot of pane %d is dropped: %dx%d picture of %d bytes \n", port, info->width,
                info->height, size);
      return;
    }
    station::RawPicture raw{info->width, info->height, picture};
    // The conversion runs before the lock is taken, so the UI thread waits only for the move and
    // two stores.
    std::vector<uint8_t> bgr = station::YuyvToBgr(raw);
    {
      std::lock_guard<std::mutex> hold(window->snapshot.mutex);
      window->snapshot.bgr = std::move(bgr);
      window->snapshot.width = info->width;
      window->snapshot.height = info->height;
    }
    // This code runs on the player thread, so the UI is told through a posted message that carries
    // the pane number.
    plat::ui::PostMessage(window->Handle(), WM_PLAYER_SNAPSHOT_READY, static_cast<uintptr_t>(port), 0);
  }

  CVideoPlayerDlg &w_;
};

}  // namespace

// A new menu is built on each call. The X64 speed items are added only for Simplified Chinese.
std::unique_ptr<QMenu> CVideoPlayerDlg::MakePaneMenu() {
  auto menu = std::make_unique<QMenu>(this);
  AddMenuCommand(*menu, menu::kCapture, Text({"Capture", "抓图"}));
  menu->addSeparator();
  AddMenuCommand(*menu, menu::kPlay, Text({"Play", "播放"}));
  QMenu *back = menu->addMenu(Text({"Back Play", "快退"}));
  AddMenuCommand(*back, menu::kBack1, "X1");
  AddMenuCommand(*back, menu::kBack2, "X2");
  AddMenuCommand(*back, menu::kBack4, "X4");
  QMenu *slow = menu->addMenu(Text({"Slow Play", "慢放"}));
  AddMenuCommand(*slow, menu::kSlow1, "X1");
  AddMenuCommand(*slow, menu::kSlow2, "X2");
  AddMenuCommand(*slow, menu::kSlow4, "X4");
  if (Chinese()) AddMenuCommand(*slow, menu::kSlow64, "X64");
  QMenu *fast = menu->addMenu(Text({"Fast Play", "快进"}));
  AddMenuCommand(*fast, menu::kFast1, "X1");
  AddMenuCommand(*fast, menu::kFast2, "X2");
  AddMenuCommand(*fast, menu::kFast4, "X4");
  if (Chinese()) AddMenuCommand(*fast, menu::kFast64, "X64");
  AddMenuCommand(*menu, menu::kClose, Text({"Close", "关闭"}));
  menu->addSeparator();
  AddMenuCommand(*menu, menu::kFileList, Text({"File List", "文件列表"}));
  menu->addSeparator();
  QMenu *display = menu->addMenu(Text({"Display Mode", "显示模式"}));
  QAction *normal = AddMenuCommand(*display, menu::kNormalMode, Text({"Normal mode", "正常模式"}));
  QAction *rgb = AddMenuCommand(*display, menu::kForcedRgb, Text({"Forced RGB display", "强制RGB显示"}));
  // Only one display item is made checkable and checked. Any mode other than 3 ticks Normal.
  QAction *chosen = displayMode == 3 ? rgb : normal;
  chosen->setCheckable(true);
  chosen->setChecked(true);
  return menu;
}

QAction *CVideoPlayerDlg::AddMenuCommand(QMenu &menu, int id, const QString &text) {
  QAction *action = menu.addAction(text);
  action->setData(id);
  // id is captured by value, so each action sends its own command. The connection is tied to this
  // window as its context.
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  return action;
}

// An installed trackMenu hook takes over showing the menu; without one, the menu runs modally at
// the cursor position.
void CVideoPlayerDlg::TrackMenu(QMenu &menu) {
  if (options_.trackMenu) {
    options_.trackMenu(menu);
    return;
  }
  menu.exec(QCursor::pos());
}

// An installed runDialog hook takes over running the dialog; without one, the dialog runs modally
// with exec.
void CVideoPlayerDlg::RunDialog(QDialog &dialog) {
  if (options_.runDialog) {
    options_.runDialog(dialog);
    return;
  }
  dialog.exec();
}

std::unique_ptr<MenusPart> MakeMenusPart(CVideoPlayerDlg &window) { return std::make_unique<WindowMenus>(window); }

}  // namespace recplayer::ui
