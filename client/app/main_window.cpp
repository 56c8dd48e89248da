/*
 * Builds and runs the client's frameless main window, a grid of video views with face buttons,
 * captions, a tray icon and a per-view menu. InitDialog must run once after construction; it
 * creates the captions, tray, menus and buttons and then lays out the views. Button clicks, tray
 * and menu actions all go through OnCommand. View clicks and snapshot results come back as
 * messages through OnMessage. A one-second timer updates the clock, closes ended streams and
 * drives the loop display. Connects can wait in nested event loops, so the connectRun_ and
 * connectAllPass_ counters and ended_ let a newer Close All, Connect All or exit make an older
 * connect give up.
 */
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <utility>

#include "client/client_strings.h"
#include "client/live_snapshot.h"
#include "picture/bmp_file.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/static_text.h"
#include "qt/snapshot_viewer.h"
#include "station/alarm/snapshot.h"
#include "vexoplayer.h"

namespace client::app {

namespace {

const QColor kBackground(19, 24, 20);
const QColor kSelected(255, 0, 0);
constexpr int kVersion[3] = {2, 3, 8};
// Used to end the widened disk caption just short of the version caption.
constexpr int kCaptionGap = 4;  // pixels between the disk caption and the version caption

// Control ids.
enum : int {
  // Button ids come from kButtons and caption ids from MakeCaptions, and both double as keys into
  // buttons_ and captions_.
  IDC_SETTINGS = 1001, IDC_EXIT = 1002, IDC_MINIMISE = 1003, IDC_START_ALL_REC = 1005, IDC_STOP_ALL_REC = 1006,
  IDC_SNAPSHOT = 1007, IDC_SOUND_ON = 1008, IDC_RECORD_PLAYER = 1010, IDC_LOG = 1011, IDC_LOCK = 1012,
  IDC_WIZARD = 1013, IDC_CLOSE = 1014, IDC_HELP = 1015, IDC_ONE = 1017, IDC_FOUR = 1018, IDC_NINE = 1019,
  IDC_SIXTEEN = 1020, IDC_TWENTY_FIVE = 1021, IDC_THIRTY_SIX = 1022, IDC_LOOP = 1023, IDC_FULL = 1025,
  IDC_SPARE1 = 1026, IDC_SPARE2 = 1027, IDC_SOUND_OFF = 1028,
  IDC_CLOCK = 1087, IDC_DISK = 1088, IDC_LABEL = 1089, IDC_LABEL2 = 1108, IDC_LOGO = 1120, IDC_VERSION = 1135,
};

// One face button's position on a window of width W and height H, with its tooltip text in each
// language.
struct ButtonPlace {
  int id;
  bool fromRight;  // x is W - x
  int x;
  bool fromBottom;  // y is H - y
  int y;
  const char *english;  // tooltip; null: none
  const char *chinese;
};

// IDC_START_ALL_REC and IDC_STOP_ALL_REC share a place, as do IDC_SOUND_ON and IDC_SOUND_OFF, and
// only one of each pair is shown at a time. Entries with null text get no tooltip.
constexpr ButtonPlace kButtons[] = {
    {IDC_EXIT, true, 110, true, 60, "Exit", "系统退出"},
    {IDC_MINIMISE, true, 64, false, 16, nullptr, nullptr},
    {IDC_CLOSE, true, 40, false, 16, nullptr, nullptr},
    {IDC_HELP, true, 89, false, 16, nullptr, nullptr},
    {IDC_WIZARD, false, 335, true, 59, "设置向导", "设置向导"},
    {IDC_LOG, false, 405, true, 59, "System log", "日志查看"},
    {IDC_SNAPSHOT, false, 462, true, 59, "Capute Image", "抓图"},
    {IDC_START_ALL_REC, false, 519, true, 59, nullptr, nullptr},
    {IDC_STOP_ALL_REC, false, 519, true, 59, "Trun Off All Channel Video Capture", "关闭全部通道录像"},
    {IDC_SOUND_ON, false, 576, true, 59, "Audio", "声音监听"},
    {IDC_SOUND_OFF, false, 576, true, 59, nullptr, nullptr},
    {IDC_RECORD_PLAYER, false, 690, true, 59, "Recorded Player", "录像回放"},
    {IDC_SETTINGS, false, 748, true, 59, "System Setting", "系统设置"},
    {IDC_LOCK, false, 805, true, 59, "System Lock", "系统锁定"},
    {IDC_ONE, true, 126, false, 186, "One Channel Show", "单屏显示"},
    {IDC_FOUR, true, 72, false, 186, "4 Channel  Show", "4分屏显示"},
    {IDC_NINE, true, 126, false, 225, "9 Channel Show", "9分屏显示"},
    {IDC_SIXTEEN, true, 72, false, 225, "16 Channel Show", "16分屏显示"},
    {IDC_TWENTY_FIVE, true, 126, false, 265, "25 Channel Show", "25分屏显示"},
    {IDC_THIRTY_SIX, true, 72, false, 265, "36 Channel Show", "36分屏显示"},
    {IDC_LOOP, true, 126, false, 301, "Loop Show", "循环显示"},
    {IDC_FULL, true, 72, false, 301, "Full Screen", "全屏显示"},
    {IDC_SPARE1, true, 126, false, 348, nullptr, nullptr},
    {IDC_SPARE2, true, 72, false, 348, nullptr, nullptr},
};

// The buttons the panel lock disables.
constexpr int kLockedButtons[] = {IDC_LOG, IDC_SNAPSHOT, IDC_START_ALL_REC, IDC_STOP_ALL_REC,
                                  IDC_SOUND_ON, IDC_SOUND_OFF, IDC_RECORD_PLAYER, IDC_SETTINGS};
// What full screen hides, in order.
constexpr int kToolControls[] = {IDC_EXIT, IDC_MINIMISE, IDC_START_ALL_REC, IDC_STOP_ALL_REC, IDC_SNAPSHOT,
                                 IDC_SETTINGS, IDC_SOUND_ON, IDC_LOG, IDC_RECORD_PLAYER, IDC_LOCK, IDC_CLOCK,
                                 IDC_DISK, IDC_LABEL2, IDC_WIZARD, IDC_LABEL, IDC_LOGO, IDC_CLOSE, IDC_HELP,
                                 IDC_ONE, IDC_SIXTEEN, IDC_TWENTY_FIVE, IDC_THIRTY_SIX, IDC_FOUR, IDC_FULL,
                                 IDC_LOOP, IDC_NINE, IDC_SPARE2, IDC_SPARE1};

// Dialog units of the window's template to pixels (684 x 474 units over 1024 x 768 pixels).
QRect FromDialogUnits(int x, int y, int w, int h) {
  // Integer division truncates. For example, the clock's x of 598 units gives 598 * 1024 / 684 =
  // 895 pixels and its y of 90 gives 90 * 768 / 474 = 145.
  return QRect(x * 1024 / 684, y * 768 / 474, w * 1024 / 684, h * 768 / 474);
}

}  // namespace

// Only the part after the first '/' is shortened. The text before it is kept and is followed by an
// ellipsis character.
QString ElideDiskCaption(const QString &whole, const QFontMetrics &metrics, int width) {
  // The whole text is returned unchanged whenever it fits.
  if (metrics.horizontalAdvance(whole) <= width) return whole;
  const int pathStart = whole.indexOf('/');
  if (pathStart < 0) return whole;  // no folder to shorten ("Disk")
  // For "Disk: /a/b/c" the head is "Disk: …" and the path is "/a/b/c", so the candidates are
  // "Disk: …/b/c", then "Disk: …/c", then character tails of "c".
  const QString head = whole.left(pathStart) + QChar(0x2026);
  const QString path = whole.mid(pathStart);
  const auto fits = [&](const QString &tail) { return metrics.horizontalAdvance(head + tail) <= width; };
  // The path's last folders, as many as fit, each whole: "/b/c/" before "/c/".
  int last = 0;
  // The search starts at index 1, so the full path is never tried. A '/' that is the path's last
  // character never starts a tail.
  for (int at = path.indexOf('/', 1); at >= 0 && at + 1 < path.size(); at = path.indexOf('/', at + 1)) {
    if (fits(path.mid(at))) return head + path.mid(at);
    // Remembers the last folder boundary tried, so the fallback below slices only within the final
    // folder name.
    last = at;
  }
  // Even the last folder's own name does not fit: as much of its end as does.
  for (int at = last + 1; at < path.size(); ++at) {
    if (path.at(at).isLowSurrogate()) continue;  // never half a character
    if (fits(path.mid(at))) return head + path.mid(at);
  }
  // The head alone is returned when no tail, not even one character, fits.
  return head;
}

// Builds n rows by n columns of cells, row-major, with a one-pixel gap between cells. Normal mode
// subtracts the gaps before dividing, so cells fit inside the area. Full screen rounds up, so
// cells may run past the edge. With a width of 900 and n = 3, normal cells are (900 - 2) / 3 = 299
// wide at offsets 0, 300 and 600. Full-screen cells are (900 + 2) / 3 = 300 wide at offsets 0, 301
// and 602.
GridTable BuildGrid(const QRect &area, int n, bool fullScreen) {
  const int wa = area.width(), ha = area.height();
  const int cw = fullScreen ? (wa + n - 1) / n : (wa - (n - 1)) / n;
  const int ch = fullScreen ? (ha + n - 1) / n : (ha - (n - 1)) / n;
  GridTable cells;
  for (int i = 0; i < n * n; ++i) {
    const int r = i / n, c = i % n;
    cells.emplace_back(area.left() + c * (cw + 1), area.top() + r * (ch + 1), cw, ch);
  }
  return cells;
}

// Any count other than 4, 9, 16 or 25, including 36, gives a 6 by 6 grid, so the result is always
// between 2 and 6.
int GridSizeOf(int layoutCount) {
  switch (layoutCount) {
    case 4: return 2;
    case 9: return 3;
    case 16: return 4;
    case 25: return 5;
    default: return 6;
  }
}

QImage LoadIdlePicture(const std::string &folder) {
  picture::RgbPicture bmp;
  const std::string path = folder + "/" + kIdlePictureFile;
  // A missing or unreadable file falls back to the built-in picture. Only a readable file of the
  // wrong size yields the null image.
  if (!picture::ReadBmpFile(path, bmp)) return BuiltInIdlePicture();
  if (bmp.width != 320 || bmp.height != 240) {
    plat::DebugOutput(std::string("farview: ") + kIdlePictureFile + " is not 320 x 240; empty windows stay black\n");
    return {};
  }
  QImage image(bmp.width, bmp.height, QImage::Format_RGB32);
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      // The offset is computed in size_t, and each pixel is three bytes taken as red, green and
      // blue.
      const uint8_t *p = &bmp.rgb[(static_cast<size_t>(y) * bmp.width + x) * 3];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image;
}

// The port_ callback routes window messages to OnMessage.
CPallasDlg::CPallasDlg(MainWindowParts parts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      parts_(parts),
      port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })) {
  setWindowTitle("Farview");
  setWindowIcon(ClientIcon());
  // idle_ is loaded before the views receive its address, and every view shares that one picture.
  idle_ = LoadIdlePicture(plat::ProgramFolder());
  for (int i = 0; i < kWindowCount; ++i) {
    auto *view = new CVideoView(this);
    view->m_nIndex = i;
    view->SetIdlePicture(&idle_);
    views_[static_cast<size_t>(i)] = view;
  }
  // The timer is only connected here and started in SetUpVideoWindows.
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

// DestroyWindow guards itself with destroyed_, so a call made earlier does no harm.
CPallasDlg::~CPallasDlg() { DestroyWindow(); }

QString CPallasDlg::Text(const char *english, const char *chinese) const {
  // language_ is set at the start of InitDialog, so text built by the Make steps follows the
  // configured language.
  return QString::fromUtf8(language_ == kLanguageChinese ? chinese : english);
}

// The order matters. The window is sized to 1024 x 768 before captions and buttons read width()
// and height(). Buttons exist before SetUpVideoWindows and before the panel lock, which disables
// buttons found through buttons_.
void CPallasDlg::InitDialog() {
  language_ = parts_.language;
  parts_.services.LoadClientConfig();
  resize(1024, 768);
  move(0, 0);
  MakeCaptions();
  MakeTray();
  MakeMenus();
  PlaceButtons();
  SetUpVideoWindows();
  if (!parts_.services.StartUnlocked()) SetPanelLock(1);
}

void CPallasDlg::MakeCaptions() {
  auto caption = [this](int id, const QRect &rect, const QString &text) {
    auto *label = new QLabel(this);
    label->setGeometry(rect);
    label->setFont(plat::ui::MakeFont("MS Shell Dlg", -11));
    label->setStyleSheet("color: rgb(200, 206, 202); background: transparent;");
    plat::ui::SetStaticText(label, text);
    plat::ui::SetControlId(label, id);
    // Each caption is registered by id so Caption, ShowToolControls and SetDiskCaption can find it
    // later.
    captions_[id] = label;
    return label;
  };
  caption(IDC_CLOCK, FromDialogUnits(598, 90, 74, 8), "2012");
  caption(IDC_LABEL, FromDialogUnits(33, 446, 67, 8), "Farview:");
  // The disk caption reaches to the version caption (the template's 50 units held "Disk: " and
  // hardly a folder's name beside it).
  const QRect versionRect = FromDialogUnits(163, 446, 52, 8);
  // In pixels the version caption starts at 163 * 1024 / 684 = 244, so the disk caption, which
  // starts at 152, ends at 240. Its width grows from 74 to 89 pixels.
  QRect diskRect = FromDialogUnits(102, 446, 50, 8);
  diskRect.setRight(versionRect.left() - kCaptionGap);
  caption(IDC_DISK, diskRect, Text("Disk", "磁盘"));
  char version[32];
  std::snprintf(version, sizeof version, "V%d.%d.%d", kVersion[0], kVersion[1], kVersion[2]);
  // The version caption is widened by 30 pixels, and its text reads "Version:V2.3.8" in English.
  caption(IDC_VERSION, versionRect.adjusted(0, 0, 30, 0), Text("Version:", "版本:") + version);
  // The empty second label is put behind its sibling widgets.
  caption(IDC_LABEL2, FromDialogUnits(397, 358, 23, 8), "")->lower();
  QLabel *logo = caption(IDC_LOGO, QRect(width() - 130, 43, 112, 73), "");
  const QPixmap file = plat::ui::LoadBitmapFile(plat::ProgramFile(kLogoPictureFile));
  // A logo file from the program folder is scaled to the caption's 112 x 73 box. Without one, the
  // built-in logo is used.
  logo->setPixmap(file.isNull() ? LogoPicture() : file.scaled(112, 73));
}

void CPallasDlg::MakeTray() {
  trayMenu_ = new QMenu(this);
  trayMenu_->addAction(Text("Open Client", "打开监控器"), this, [this] { OnCommand(ID_TRAY_OPEN); });
  trayMenu_->addAction(Text("System Setting", "系统设置"), this, [this] { OnCommand(ID_TRAY_SETTINGS); });
  trayMenu_->addAction(Text("Exit", "退出"), this, [this] { OnCommand(ID_TRAY_EXIT); });
  tray_ = new QSystemTrayIcon(ClientIcon(), this);
  tray_->setToolTip("Client");
  tray_->setContextMenu(trayMenu_);
  // Only a double click on the tray icon restores the window. The other entries go through the
  // context menu.
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
      show();
      raise();
      update();
    }
  });
  // The icon is created in any case but shown only where a system tray exists.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void CPallasDlg::MakeMenus() {
  viewMenu_ = new QMenu(this);
  auto add = [this](int id, const char *english, const char *chinese) {
    QAction *action = viewMenu_->addAction(Text(english, chinese), this, [this, id] { OnCommand(id); });
    // Each action carries its command id as data, and its trigger sends that id to OnCommand.
    action->setData(id);
  };
  add(ID_CONNECT_CUR, "Connect Current CH CAM", "连接当前通道监控");
  add(ID_CLOSE_CUR, "Close Current CAM", "关闭当前通道监控");
  viewMenu_->addSeparator();
  add(ID_CONNECT_ALL, "Connect All CAM", "连接所有通道监控");
  add(ID_CLOSE_ALL, "Close All CAM", "关闭所有通道监控");
  viewMenu_->addSeparator();
  add(ID_FULL_SCREEN, "Full Screen", "全屏显示");
  viewMenu_->addSeparator();
  add(ID_START_CUR_REC, "Start Current CAM Recoder", "启动当前通道录像");
  add(ID_CLOSE_CUR_REC, "Close Current CAM Recoder", "关闭当前通道录像");
  viewMenu_->addSeparator();
  add(ID_START_ALL_REC, "Start All CAM Recoder", "启动所有通道录像");
  add(ID_CLOSE_ALL_REC, "Close All CAM Recoder", "关闭所有通道录像");
}

void CPallasDlg::PlaceButtons() {
  const int w = width(), h = height();
  for (const ButtonPlace &b : kButtons) {
    auto *button = new FaceButton(this, b.id);
    plat::ui::SetControlId(button, b.id);
    // For example, IDC_EXIT on the 1024 x 768 window is placed at (1024 - 110, 768 - 60) = (914,
    // 708).
    button->PlaceAt(b.fromRight ? w - b.x : b.x, b.fromBottom ? h - b.y : b.y);
    if (b.english) button->setToolTip(Text(b.english, b.chinese));
    connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    buttons_[b.id] = button;
  }
  // The wizard and log buttons start disabled. Unlocking the panel later re-enables the other
  // locked buttons but never IDC_LOG.
  EnableButton(IDC_WIZARD, false);
  EnableButton(IDC_LOG, false);
  // The stop-recording and sound-off buttons start hidden behind their start and sound-on twins.
  ShowButton(IDC_STOP_ALL_REC, false);
  ShowButton(IDC_SOUND_OFF, false);
}

FaceButton *CPallasDlg::Button(int id) const {
  const auto it = buttons_.find(id);
  // Both lookups return null for an unregistered id, so ShowButton and EnableButton silently
  // ignore unknown ids.
  return it == buttons_.end() ? nullptr : it->second;
}

QLabel *CPallasDlg::Caption(int id) const {
  const auto it = captions_.find(id);
  return it == captions_.end() ? nullptr : it->second;
}

void CPallasDlg::ShowButton(int id, bool show) {
  if (FaceButton *b = Button(id)) b->setVisible(show);
}

void CPallasDlg::EnableButton(int id, bool enable) {
  if (FaceButton *b = Button(id)) b->setEnabled(enable);
}

// ---- Layouts -------------------------------------------------------------------------------------

void CPallasDlg::SetUpVideoWindows() {
  // Starts with no selection offset and in grid mode.
  selected_ = 0;
  single_ = false;
  const QScreen *screen = QGuiApplication::primaryScreen();
  // The full-screen area is the primary screen's size anchored at the origin, or 1024 x 768 if
  // there is no screen.
  fullArea_ = screen ? QRect(QPoint(0, 0), screen->geometry().size()) : QRect(0, 0, 1024, 768);
  for (int n = 2; n <= 6; ++n) {
    // Tables for grid sizes 2 to 6 cover every value GridSizeOf returns, which CurrentTable relies
    // on.
    normalGrids_[n] = BuildGrid(normalArea_, n, false);
    fullGrids_[n] = BuildGrid(fullArea_, n, true);
  }
  SetLayout(9);
  // A marker of -1 means no snapshot is pending for that window.
  snapshotMarkers_.fill(-1);
  timer_.start(1000);
  for (int i = 0; i < kWindowCount; ++i) {
    CVideoView *view = views_[static_cast<size_t>(i)];
    char number[8];
    // Views are titled "01", "02" and so on, one-based.
    std::snprintf(number, sizeof number, "%02d", i + 1);
    view->setWindowTitle(number);
    view->setAccessibleName(number);
    // Each player is bound to its view's handle before any connect uses it.
    parts_.players[static_cast<size_t>(i)].BindPlayer(this, i, view->Handle());
  }
  PlaceWindows(layoutCount_);
  parts_.stations.LoadStations();
  soundWanted_.fill(0);
  if (parts_.services.ShowDiskManagerAtStart()) parts_.services.RunDiskManager();
  // Nothing after this point runs once the session has ended.
  if (ended_) return;  // the session ended while the disk manager ran
  parts_.services.RestartWindowRecordings();
  parts_.services.AppendClientLog(language_ == kLanguageEnglish ? "DVR System Run" : "打开监控主机");
  loopOn_ = false;
  loopTicks_ = 0;
}

const GridTable &CPallasDlg::CurrentTable() const {
  // The grid size is kept separately for each mode, and the table is chosen by the current mode.
  return fullScreen_ ? fullGrids_.at(fullGrid_) : normalGrids_.at(normalGrid_);
}

void CPallasDlg::SetLayout(int count) {
  // Both modes share the same grid size after a layout change.
  normalGrid_ = fullGrid_ = GridSizeOf(count);
  layoutCount_ = count;
  PlaceWindows(count);
}

void CPallasDlg::PlaceWindows(int count) {
  const GridTable &table = CurrentTable();
  for (int i = 0; i < kWindowCount; ++i) {
    CVideoView *view = views_[static_cast<size_t>(i)];
    // Views past the count or past the table are hidden and given zero geometry.
    if (i < count && i < static_cast<int>(table.size())) {
      const QRect &cell = table[static_cast<size_t>(i)];
      // Each view is inset by one pixel on the top and left, which leaves room for the red
      // selection frame.
      view->setGeometry(cell.x() + 1, cell.y() + 1, cell.width() - 1, cell.height() - 1);
      view->show();
    } else {
      view->hide();
      view->setGeometry(0, 0, 0, 0);
    }
  }
}

void CPallasDlg::ShowSingleWindow() {
  // Other views are shrunk to nothing but not hidden. The selected view fills the current area and
  // is raised above them.
  for (CVideoView *view : views_) view->setGeometry(0, 0, 0, 0);
  CVideoView *view = views_[static_cast<size_t>(selected_)];
  view->setGeometry(CurrentArea());
  view->show();
  view->raise();
}

void CPallasDlg::RelayoutWindows(bool fullScreen) {
  (void)fullScreen;  // the current mode's area is the one the flag names
  if (single_)
    ShowSingleWindow();
  else
    SetLayout(layoutCount_ == 4 || layoutCount_ == 9 || layoutCount_ == 16 || layoutCount_ == 25 ? layoutCount_ : 36);
  // Any layout count other than 4, 9, 16 or 25 is redrawn as 36.
  update();
}

void CPallasDlg::ToggleFullScreen() {
  if (!fullScreen_) {
    // The normal geometry is saved so leaving full screen restores it.
    savedGeometry_ = geometry();
    setGeometry(fullArea_);
    // The native full-screen call is made only once a platform window exists.
    if (windowHandle()) showFullScreen();
    fullScreen_ = true;
    ShowToolControls(false);
    RelayoutWindows(true);
  } else {
    if (windowHandle()) showNormal();
    setGeometry(savedGeometry_);
    fullScreen_ = false;
    ShowToolControls(true);
    RelayoutWindows(false);
  }
  // A frame drawn for the old layout would be at the wrong place.
  ClearCellFrames();
  update();
}

void CPallasDlg::ShowToolControls(bool show) {
  for (int id : kToolControls) {
    // An id may name a button, a caption or neither, and each existing widget is toggled.
    if (FaceButton *b = Button(id)) b->setVisible(show);
    if (QLabel *c = Caption(id)) c->setVisible(show);
  }
}

void CPallasDlg::DrawCellFrame(bool selected, const QRect &rect) {
  // Only one frame is kept. Deselecting clears it only if the given rectangle is the frame now
  // drawn.
  if (selected)
    frame_ = rect;
  else if (rect == frame_)
    frame_ = QRect();
  update();
}

void CPallasDlg::ClearCellFrames() {
  frame_ = QRect();
  update();
}

QRect CPallasDlg::SelectedRect() const {
  if (single_) return CurrentArea();
  const GridTable &table = CurrentTable();
  // An index past the current table gives an empty rectangle.
  return selected_ < static_cast<int>(table.size()) ? table[static_cast<size_t>(selected_)] : QRect();
}

// The loop display pages through the windows up to the last one assigned to a station.
int CPallasDlg::WindowsInUse() const {
  int inUse = 0;
  for (int i = 0; i < kWindowCount; ++i) {
    const WindowAssignment slot = parts_.services.Assignment(i);
    // This counts up to the highest assigned window, gaps included. With assignments only at
    // windows 0 and 5 the result is 6.
    if (slot.station >= 0 && slot.channel >= 0) inUse = i + 1;
  }
  return inUse;
}

void CPallasDlg::StepLoopDisplay() {
  // In single mode the selection cycles from 0 to windowsInUse - 1. The count is taken when the
  // loop starts.
  if (single_) {
    if (++selected_ >= windowsInUse) selected_ = 0;
    for (CVideoView *view : views_) {
      view->hide();
      view->setGeometry(0, 0, 0, 0);
    }
    ShowSingleWindow();
    return;
  }
  // Paging happens only when more windows are in use than one page shows.
  if (layoutCount_ >= windowsInUse) return;
  loopPageStart_ += layoutCount_;
  // With 9 per page and 20 in use, pages start at 0, 9, 18 and then wrap to 0.
  if (loopPageStart_ >= windowsInUse) loopPageStart_ = 0;
  for (CVideoView *view : views_) {
    view->hide();
    view->setGeometry(0, 0, 0, 0);
  }
  const int n = GridSizeOf(layoutCount_);
  normalGrid_ = fullGrid_ = n;
  const GridTable &table = CurrentTable();
  for (int i = 0; i < n * n && loopPageStart_ + i < kWindowCount; ++i) {
    CVideoView *view = views_[static_cast<size_t>(loopPageStart_ + i)];
    // Unlike PlaceWindows, the views take the whole cell without the one-pixel inset.
    view->setGeometry(table[static_cast<size_t>(i)]);
    view->show();
  }
}

void CPallasDlg::ShowClock(const plat::LocalDateTime &now) {
  // The clock caption is hidden in full screen, so it is not updated there.
  if (fullScreen_) return;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  if (QLabel *clock = Caption(IDC_CLOCK)) clock->setText(text);
}

void CPallasDlg::OnTimer() {
  const plat::LocalDateTime now = plat::LocalTime();
  ShowClock(now);
  CloseEndedStreams();
  parts_.services.CheckRecordSegmentEnd(now);
  if (loopOn_) {
    // A step happens on the tick after the count reaches the interval. With an interval of 5 the
    // display steps every 6 seconds.
    if (loopTicks_ < parts_.services.LoopIntervalSeconds()) {
      ++loopTicks_;
    } else {
      loopTicks_ = 0;
      StepLoopDisplay();
    }
  }
}

// ---- Commands ------------------------------------------------------------------------------------

int CPallasDlg::SetPanelLock(int lock) {
  // Any nonzero value locks. Locking always disables the listed buttons, while unlocking does
  // nothing if the panel is already unlocked.
  if (lock) {
    for (int id : kLockedButtons) EnableButton(id, false);
    unlocked_ = false;
  } else if (!unlocked_) {
    for (int id : kLockedButtons)
      if (id != IDC_LOG) EnableButton(id, true);
    unlocked_ = true;
  }
  // The result is always 1.
  return 1;
}

void CPallasDlg::SelectWindow(int window, bool changeSound) {
  // Sound that the old selection wanted is stopped before the selection moves.
  if (changeSound && SoundWanted(selected_)) ::Play_StopSound();
  DrawCellFrame(false, SelectedRect());
  selected_ = window;
  // The frame is erased at the old cell and drawn at the new one.
  DrawCellFrame(true, SelectedRect());
  if (!changeSound) return;
  const bool wanted = SoundWanted(window);
  if (wanted) ::Play_PlaySound(window);
  // The sound buttons show the new window's wish.
  ShowButton(IDC_SOUND_ON, !wanted);
  ShowButton(IDC_SOUND_OFF, wanted);
}

intptr_t CPallasDlg::OnMessage(const plat::ui::Message &message) {
  const int window = static_cast<int>(message.wParam);
  // Every message whose window index is out of range is dropped before the message kinds are told
  // apart.
  if (window < 0 || window >= kWindowCount) return 0;
  switch (message.msg) {
    case WM_VIEW_CLICK:
      SetPanelLock(0);
      // A click still unlocks the panel while settings are open, but the selection does not
      // change.
      if (!settingsBusy_) SelectWindow(window, true);
      return 0;
    case WM_VIEW_DBLCLK:
      if (settingsBusy_) return 0;
      DrawCellFrame(false, SelectedRect());
      // A double click switches between a single window and the grid. In full screen it leaves
      // full screen, which also relays out the views.
      single_ = !single_;
      frame_ = QRect();
      if (fullScreen_)
        ToggleFullScreen();
      else
        RelayoutWindows(false);
      return 0;
    case WM_VIEW_MENU:
      SetPanelLock(0);
      SelectWindow(window, false);
      // The menu acts on the window just selected. The selection changes without changing sound.
      viewMenu_->popup(QCursor::pos());
      return 0;
    case WM_SNAPSHOT_READY: OnSnapshotReady(window); return 0;
    default:
      return 0;
  }
}

void CPallasDlg::OnCommand(int id) {
  switch (id) {
    case IDC_EXIT:
    case IDC_CLOSE:
    case ID_TRAY_EXIT: ExitClient(); return;
    case IDC_MINIMISE: hide(); return;
    case ID_TRAY_OPEN:
      show();
      update();
      return;
    case ID_TRAY_SETTINGS:
      show();
      [[fallthrough]];
    case IDC_SETTINGS:
      // View clicks and double clicks check this flag while the settings run.
      settingsBusy_ = true;
      parts_.services.OpenSettings();
      settingsBusy_ = false;
      return;
    case IDC_RECORD_PLAYER: parts_.services.StartRecordPlayer(); return;
    case IDC_HELP: parts_.services.OpenHelp(); return;
    case IDC_LOCK: SetPanelLock(unlocked_ ? 1 : 0); return;
    case IDC_SOUND_ON:
      ::Play_PlaySound(selected_);
      ShowButton(IDC_SOUND_ON, false);
      ShowButton(IDC_SOUND_OFF, true);
      // The sound wish is stored per window, so SelectWindow and ApplySoundRule can restore it
      // later.
      soundWanted_[static_cast<size_t>(selected_)] = 1;
      return;
    case IDC_SOUND_OFF:
      ::Play_StopSound();
      ShowButton(IDC_SOUND_ON, true);
      ShowButton(IDC_SOUND_OFF, false);
      soundWanted_[static_cast<size_t>(selected_)] = 0;
      return;
    case IDC_START_ALL_REC:
    case ID_START_ALL_REC: parts_.services.StartAllRecordings(); return;
    case IDC_STOP_ALL_REC:
    case ID_CLOSE_ALL_REC: parts_.services.StopAllRecordings(); return;
    case ID_START_CUR_REC: parts_.services.StartWindowRecording(selected_); return;
    case ID_CLOSE_CUR_REC: parts_.services.StopWindowRecording(selected_); return;
    case IDC_SNAPSHOT: TakeSnapshot(); return;
    case ID_CONNECT_CUR: ConnectSelectedWindow(); return;
    case ID_CLOSE_CUR: CloseSelectedWindow(); return;
    case ID_CONNECT_ALL: ConnectAllWindows(); return;
    case ID_CLOSE_ALL: CloseAllWindows(); return;
    case ID_FULL_SCREEN:
    case IDC_FULL:
      SetPanelLock(0);
      ToggleFullScreen();
      return;
    case IDC_ONE:
      SetPanelLock(0);
      if (single_) return;
      single_ = true;
      ShowSingleWindow();
      return;
    case IDC_FOUR:
    case IDC_NINE:
    case IDC_SIXTEEN:
    case IDC_TWENTY_FIVE:
    case IDC_THIRTY_SIX: {
      static const std::map<int, int> counts = {{IDC_FOUR, 4}, {IDC_NINE, 9}, {IDC_SIXTEEN, 16}, {IDC_TWENTY_FIVE, 25},
                                                {IDC_THIRTY_SIX, 36}};
      SetPanelLock(0);
      DrawCellFrame(false, SelectedRect());
      // The deselect comes first because SelectedRect uses the old layout. selected_ is reset
      // after the layout, and no new frame is drawn.
      SetLayout(counts.at(id));
      update();
      selected_ = 0;
      single_ = false;
      return;
    }
    case IDC_LOOP:
      SetPanelLock(0);
      if (!loopOn_) {
        // The selection is saved for when the loop ends. The number of windows in use is measured
        // once, here.
        loopSavedSelection_ = selected_;
        loopPageStart_ = 0;
        loopOn_ = true;
        windowsInUse = WindowsInUse();
      } else {
        selected_ = loopSavedSelection_;
        // Ending the loop shows every view again before the normal layout hides the extra ones.
        for (CVideoView *view : views_) view->show();
        RelayoutWindows(fullScreen_);
        loopOn_ = false;
      }
      return;
    case IDC_SPARE1:
    case IDC_SPARE2: SetPanelLock(0); return;
    default: return;
  }
}

// Sound follows the window just connected: its own wish, else silence.
void CPallasDlg::ApplySoundRule(int window) {
  // Sound is started or stopped to match this window's stored wish, and the sound buttons are set
  // to match.
  const bool wanted = SoundWanted(window);
  if (wanted) ::Play_PlaySound(window);
  ShowButton(IDC_SOUND_ON, !wanted);
  ShowButton(IDC_SOUND_OFF, wanted);
  if (!wanted) ::Play_StopSound();
}

void CPallasDlg::CloseWindowStream(int window, bool stopRecord) {
  CPlayer &player = parts_.players[static_cast<size_t>(window)];
  // A window that is not connected is left as it is, including its pending snapshot.
  if (!player.IsConnected()) return;
  // The pending snapshot is cancelled first, so a later ready message finds the marker at -1 and
  // is ignored.
  CancelSnapshot(window);
  player.Close();
  if (stopRecord) player.StopRecord();
  player.SoundOff();
  views_[static_cast<size_t>(window)]->SetShowsVideo(false);
}

bool CPallasDlg::ConnectWindow(int window, bool soundFirst, bool tellRefusal, unsigned pass) {
  const WindowAssignment slot = parts_.services.Assignment(window);
  if (slot.station < 0 || slot.channel < 0) return false;
  const StationEntry *listed = parts_.stations.At(slot.station);
  if (!listed) return false;
  // The probe runs off the user-interface thread, which goes on handling events meanwhile: the
  // address book may change, so the entry is looked up again afterwards. An exit or Close All
  // meanwhile ends the probe and the connect, and so does a newer Connect All for one of a pass.
  const unsigned run = connectRun_;
  // A pass of 0 means the connect is not part of a Connect All, so only ended_ and connectRun_
  // matter.
  const auto given_up = [this, run, pass] { return ended_ || connectRun_ != run || (pass != 0 && connectAllPass_ != pass); };
  StationEntry probed = *listed;
  const int probe = ProbeStationOffThread(probed, &probed, given_up);
  if (given_up()) return false;
  // A -6 probe result shows a message only when the caller asked for one. Connect All passes
  // false, so it stays quiet.
  if (probe == -6 && tellRefusal) {
    plat::ui::MessageBox(this, ClientString(509), ClientString(508), plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    return false;
  }
  if (probe != 0) return false;
  // The entry is looked up again because the address book may have changed during the probe.
  StationEntry *entry = parts_.stations.At(slot.station);
  if (!entry) return false;
  // The station's answer brings its channel count. Its name stays the address book's: the record
  // folder and the lists show the name the user gave the station.
  entry->channelCount = probed.channelCount;
  // Any old stream on the window is closed and its recording stopped before the new connect.
  CloseWindowStream(window, true);
  // Copies: a reload would move the entry.
  const std::string address = entry->address, user = entry->user, password = entry->password;
  const int port = entry->viewPort;
  // soundFirst decides whether sound is settled before the connect or after it. Connect All
  // settles it first.
  if (soundFirst) ApplySoundRule(window);
  CVideoView *view = views_[static_cast<size_t>(window)];
  view->SetShowsVideo(true);  // before the stream starts drawing
  const int connected =
      parts_.players[static_cast<size_t>(window)].Connect(address, port, slot.channel, user, password, view->Handle());
  if (!connected) view->SetShowsVideo(false);
  // An exit or a newer run while the connect waited skips sound and recording.
  if (given_up()) return false;
  if (!soundFirst) ApplySoundRule(window);
  if (connected) parts_.services.WindowConnected(window);  // a window flagged to record records now
  return connected != 0;
}

void CPallasDlg::ConnectSelectedWindow() { ConnectWindow(selected_, false, true); }

void CPallasDlg::ConnectAllWindows() {
  // A new pass number makes any older pass's given_up true.
  ++connectAllPass_;  // a pass under way stops touching windows: this one replaces it
  if (connectAllBusy_) {
    // The pass under way waits further down this thread's stack (this command came from its
    // wait's event loop). Run inside that wait, this pass would connect every window and the older
    // one would then close and reopen each of them; instead the older one's wait ends now and
    // this pass runs once it has returned.
    connectAllWanted_ = true;
    parts_.players[static_cast<size_t>(connectAllWindow_)].AbortConnect();
    return;
  }
  connectAllBusy_ = true;
  do {
    connectAllWanted_ = false;
    const unsigned run = connectRun_, pass = connectAllPass_;
    // Each window is tried in order. The loop stops on exit, on Close All through connectRun_, or
    // when a newer pass starts.
    for (int w = 0; w < kWindowCount && !ended_ && connectRun_ == run && connectAllPass_ == pass; ++w) {
      connectAllWindow_ = w;
      ConnectWindow(w, true, false, pass);
    }
  } while (connectAllWanted_ && !ended_);
  connectAllBusy_ = false;
}

void CPallasDlg::CloseSelectedWindow() {
  // A connect under way on this window is aborted first. The window's recording is kept.
  parts_.players[static_cast<size_t>(selected_)].AbortConnect();
  CloseWindowStream(selected_, false);
}

void CPallasDlg::CloseAllWindows() {
  ++connectRun_;  // a Connect All or a probe under way gives up
  connectAllWanted_ = false;  // and so does one waiting for it to return
  for (int w = 0; w < kWindowCount; ++w) {
    parts_.players[static_cast<size_t>(w)].AbortConnect();
    // Unlike closing only the selected window, this also stops each window's recording.
    CloseWindowStream(w, true);
  }
}

// A stream whose station closed the connection or failed: the window shows its idle picture
// ("No video") instead of the last picture, and the connection is closed.
void CPallasDlg::CloseEndedStreams() {
  for (int w = 0; w < kWindowCount; ++w) {
    CPlayer &player = parts_.players[static_cast<size_t>(w)];
    // Only a connected stream that is neither receiving nor still connecting counts as ended.
    if (!player.IsConnected() || player.Receiving() || player.Connecting()) continue;
    plat::DebugOutput("farview: the stream of window " + std::to_string(w + 1) + " ended; the window shows no video\n");
    CloseWindowStream(w, false);
  }
}

// A window without a stream has no picture to take; a second press while the first waits asks
// for nothing more.
void CPallasDlg::TakeSnapshot() {
  const int w = selected_;
  // A marker other than -1 means a request is already waiting.
  if (!parts_.players[static_cast<size_t>(w)].IsConnected() || snapshotMarkers_[static_cast<size_t>(w)] != -1) return;
  // The marker is set only when the request is accepted, and the result arrives later as
  // WM_SNAPSHOT_READY.
  if (RequestLiveSnapshot(w, port_->Handle(), WM_SNAPSHOT_READY)) snapshotMarkers_[static_cast<size_t>(w)] = w;
}

void CPallasDlg::CancelSnapshot(int window) {
  if (snapshotMarkers_[static_cast<size_t>(window)] == -1) return;
  CancelLiveSnapshot(window);
  snapshotMarkers_[static_cast<size_t>(window)] = -1;
}

// The grabbed picture as blue, green, red rows, written to the snapshot's file on the record drive
// ("Disk is full" when there is none) and shown in a viewer of the picture's size.
void CPallasDlg::OnSnapshotReady(int window) {
  // The marker is cleared before grabbing, so a failed grab still lets a new snapshot be
  // requested.
  if (snapshotMarkers_[static_cast<size_t>(window)] == -1) return;  // cancelled meanwhile
  snapshotMarkers_[static_cast<size_t>(window)] = -1;
  GrabbedPicture grabbed;
  if (!TakeLiveSnapshot(window, grabbed)) return;
  std::string path;
  if (!parts_.services.MakeSnapshotPath(window, plat::LocalTime(), path)) {
    // A failure to make the file path shows message 493 and skips both the file and the viewer.
    plat::ui::MessageBox(this, ClientString(493), "", plat::ui::MB_OK);
    return;
  }
  const std::vector<uint8_t> bgr =
      station::YuyvToBgr(station::RawPicture{grabbed.width, grabbed.height, grabbed.yuy2.data()});
  picture::RgbPicture file;
  file.width = grabbed.width;
  file.height = grabbed.height;
  file.rgb.resize(bgr.size());
  // Blue and red are swapped into the file's order. The i + 2 test skips any incomplete trailing
  // triple.
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    file.rgb[i] = bgr[i + 2];
    file.rgb[i + 1] = bgr[i + 1];
    file.rgb[i + 2] = bgr[i];
  }
  if (!picture::WriteBmpFile(path, file)) plat::DebugOutput("farview: the snapshot " + path + " cannot be written\n");

  auto image = std::make_unique<station::SnapshotImage>();
  // The viewer receives the blue, green, red data unchanged, with height passed before width.
  image->SetImage(grabbed.height, grabbed.width, bgr);
  image->path = path;
  // A viewer that ends is removed from viewers_ and deleted later. Viewers still open are deleted
  // in DestroyWindow.
  auto *viewer = new station::app::CDlgShowImage(this, [this](station::app::CDlgShowImage &ended) {
    viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), &ended), viewers_.end());
    ended.deleteLater();
  });
  viewer->SetImage(std::move(image));
  viewer->resize(grabbed.width, grabbed.height);
  viewer->move(mapToGlobal(QPoint(kSnapshotViewerOffset, kSnapshotViewerOffset)));
  viewer->show();
  viewers_.push_back(viewer);
}

void CPallasDlg::ShowRecordingButtons(bool recordingStarted) {
  ShowButton(IDC_STOP_ALL_REC, recordingStarted);
  ShowButton(IDC_START_ALL_REC, !recordingStarted);
}

void CPallasDlg::SetDiskCaption(const std::string &text) {
  QLabel *disk = Caption(IDC_DISK);
  if (!disk) return;
  // One line: a record folder wider than the caption keeps "Disk: " and its own name and loses the
  // folders above it, and its whole text is the tooltip. Broken into lines at a "/" the caption's
  // one line would show only a parent folder. Measured with the font the style sheet gives.
  disk->ensurePolished();
  const QString whole = QString::fromStdString(text);
  const QString shown = ElideDiskCaption(whole, QFontMetrics(disk->font()), disk->contentsRect().width());
  disk->setWordWrap(false);
  disk->setText(shown);
  // The tooltip is set only when the text was shortened.
  disk->setToolTip(shown == whole ? QString() : whole);
}

void CPallasDlg::ExitClient() {
  ::Play_StopSound();
  // Zeroing this stops the loop display from paging.
  windowsInUse = 0;
  parts_.services.AppendClientLog(language_ == kLanguageEnglish ? "DVR Exit" : "监控主机退出");
  // ended_ is set before the aborts, so every given_up check waiting further down the stack sees
  // it.
  ended_ = true;
  for (CPlayer &player : parts_.players) player.AbortConnect();  // waits further up the stack end
  timer_.stop();
  hide();
  QCoreApplication::quit();
}

void CPallasDlg::DestroyWindow() {
  // Only the first call does any work.
  if (destroyed_) return;
  destroyed_ = true;
  timer_.stop();
  // Closing all windows also makes any waiting connect give up.
  CloseAllWindows();
  for (int w = 0; w < kWindowCount; ++w) CancelSnapshot(w);
  for (station::app::CDlgShowImage *viewer : std::exchange(viewers_, {})) delete viewer;
  if (tray_) tray_->hide();
  // The player library is stopped and released only when the parts ask for it.
  if (parts_.releaseLibraryAtEnd) {
    for (int port = 0; port < kWindowCount; ++port) {
      ::Play_Stop(port);
      ::Play_CloseFile(port);
    }
    ::Play_RealeseDDraw();
  }
}

// ---- Window behaviour ----------------------------------------------------------------------------

void CPallasDlg::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QBrush(BackgroundTile()));
  // No frame is drawn when none is selected.
  if (frame_.isNull() || frame_.isEmpty()) return;
  painter.setPen(QPen(kSelected, 1));
  painter.drawRect(frame_);
}

void CPallasDlg::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape only leaves full screen and is never passed on.
    if (fullScreen_) ToggleFullScreen();
    return;
  }
  // Return and Enter are swallowed.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

// The window closes only through the exit command, not by the desktop's close (Alt+F4).
void CPallasDlg::closeEvent(QCloseEvent *event) {
  // Once ExitClient has set ended_, the close is accepted.
  if (!ended_) event->ignore();
}

// Outside full screen the window is dragged by any point.
void CPallasDlg::mousePressEvent(QMouseEvent *event) {
  if (!fullScreen_ && event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

}  // namespace client::app
