/*
 * Runs the station's main window: it builds the skinned controls, a fixed set of video views with
 * a transparent overlay above them, and sends every button, menu action and posted message through
 * OnMessage to OnCommand and the handlers behind it. The layout model in layout_ holds the split,
 * page, selection, single-view and full-screen state. ApplyViews turns that state into view
 * geometry, points each channel's capture preview at its view and refreshes the overlay. The
 * overlay draws the selection frame and leaves the record dots to the views' own painting. Attach
 * must hand over the app before BuildUi runs, because BuildUi and most handlers use app_ without
 * checking it. Capture callbacks from other threads reach the window only through atomics and
 * posted messages, and the one-second clock timer applies them again.
 */
#include "main_window.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <QCursor>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

#include "picture/bmp_file.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/controls/bitmap_button.h"
#include "platform/ui/message_box.h"
#include "platform/ui/user_guide.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/app/idle_picture.h"
#include "station/app/language.h"
#include "station/users/log_viewer.h"
#include "station/users/login_panel.h"
#include "station/app/station_network.h"
#include "station/core/log_table.h"
#include "station/netui/network_status_command.h"
#include "settings_command.h"
#include "station/ptzui/colour_panel.h"
#include "station/ptzui/ptz_keys.h"
#include "station/ptzui/ptz_panel.h"
#include "station/alarm/snapshot.h"
#include "snapshot_viewer.h"

namespace station::app {

namespace {

namespace id = station::ui::id;
// Window colour: filled by paintEvent on every repaint and used as the background of the built-in
// splash picture.
const QColor kBackground(19, 24, 20);
// Control ids of the page-rotation and single-view buttons, matched in OnCommand.
constexpr int kLoopButton = 1023, kSingleButton = 1017;
// Pairs a skin button's control id with the number of views that button splits the video area
// into.
struct SplitButton {
  int button;
  int split;
};
// OnCommand searches this list in order and stops at the first match. Two buttons both give 16, so
// either id picks the same split. Button splits go through SplitCommand, which asks for a login
// and moves the selection to the first view.
constexpr SplitButton kSplitButtons[] = {{1018, 4}, {1044, 8}, {1019, 9}, {1020, 16}, {1047, 16}, {1021, 25}, {1022, 36}};
// Pairs a picture-menu command with its split count. These commands call SetSplit directly, with
// no login check and no reset of the selection.
struct SplitMenu {
  int command;
  int split;
};
// Holds the same six commands, in the same order, that PictureMenu puts in its menu, so each menu
// entry lands here.
constexpr SplitMenu kSplitMenus[] = {{32783, 4}, {32842, 8}, {32784, 9}, {32785, 16}, {32833, 25}, {32786, 36}};
// Shares its case with the full-screen skin button in OnCommand: both toggle full screen after a
// login check.
constexpr int kMenuFullScreen = 32793;
// Commands of the menus.
constexpr int kMenuOpen = 32781, kMenuSettings = 32774, kMenuExit = 32772;
// Every one of these goes to TvOutputCommand. The rotation command flips the saved option and the
// others move the output channel.
constexpr int kMenuTvRotation = 32808, kMenuTvCurrent = 32816, kMenuTvUp = 32817, kMenuTvNext = 32818;
// Items of the channel view menu: float the current channel, send it to the stream output, open
// the colour panel.
constexpr int kMenuFloatCurrent = 32831, kMenuStreamOutput = 32837, kMenuColour = 32840;
// Normal, middle and high must stay consecutive: QualityCommand takes the level as the command
// minus kMenuQualityNormal.
constexpr int kMenuQualityNormal = 32850, kMenuQualityMiddle = 32851, kMenuQualityHigh = 32852;
// Both sit in the channel view menu. Each item is disabled when the channel lacks the needed board
// feature or the motion alarm.
constexpr int kMenuDeinterlace = 32844, kMenuMotionTracking = 32861;
// Both entries of the rolling submenu just toggle page rotation. PictureMenu disables the one that
// matches the current state.
constexpr int kMenuRotationOn = 32868, kMenuRotationOff = 32870;
// Channel-tree menu commands. They act on the channel saved in the config as the tree's context
// channel, or on all channels.
constexpr int kMenuTreeFloat = 32825, kMenuTreeClose = 32826, kMenuTreeFloatAll = 32827, kMenuTreeCloseAll = 32828,
              kMenuFloatAll = 32872;
// The PTZ pad's buttons: pressed they move the camera of the selected channel, released they stop it.
constexpr int kPtzFirstButton = 1029, kPtzLastButton = 1041;
// Colour button of the skin; it opens the colour panel just as the colour menu command does.
constexpr int kColourButton = 1048;
// Answers 1 and does nothing else.
constexpr uint32_t kMessageAnswerOne = 0x784;
// Asks the window to come back with a "running" notice.
constexpr uint32_t WM_SHOW_RUNNING = 0x7ED;
// Device versions up to 60 that have the picture-quality switch; above 60 every board has it.
constexpr int kDeinterlaceVersions[] = {1,  3,  6,  7,  8,  9,  11, 12, 13, 16, 19, 21, 25, 30, 31,
                                        32, 33, 34, 35, 39, 43, 47, 48, 49, 55, 56, 57, 58, 59};

// Example: 61 gives true, 12 gives true because it is listed, and 2 gives false. ChannelViewMenu
// passes 0 for a channel without a capture handle, which disables the deinterlace item.
bool HasQualitySwitch(int version) {
  if (version > 60) return true;
  return std::find(std::begin(kDeinterlaceVersions), std::end(kDeinterlaceVersions), version) !=
         std::end(kDeinterlaceVersions);
}

// Loads a string resource as a QString. Menu texts that depend on state come from here.
QString ResText(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

// Paints the selection frame and the record dots over the video area; takes no input.
class ViewOverlay final : public QWidget {
 public:
  // Clicks pass through to the views below. Without a system background only what paintEvent draws
  // shows, and the mask set by Refresh limits even that to the frame's lines.
  explicit ViewOverlay(StationMainWindow *window) : QWidget(window), window_(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName("viewOverlay");
  }

  // What the overlay shows has changed. The overlay paints the selection frame, masked to its
  // lines, which lie in the gaps between views: a view painting a picture does not repaint it
  // (hidden while there is no frame). The dots are drawn by the views they lie on, after their
  // pictures (PaintDots): where the dots were or are is repainted.
  void Refresh() {
    // Union of every current dot's area, in window coordinates.
    QRegion dotAreas;
    for (const auto &[channel, dot] : window_->Dots()) dotAreas += DotArea(dot);
    // The union of old and new areas is repainted. The window's update also repaints the views
    // lying in that region, and their paint-over hook draws the dots again through PaintDots. Dots
    // that are gone are painted over with the picture beneath.
    if (dotAreas != shownDots_) {
      window_->update(dotAreas + shownDots_);
      shownDots_ = dotAreas;
    }
    // An empty frame hides the overlay. A hidden overlay leaves its pixels to the views and the
    // window background.
    const QRect frame = FrameRect();
    if (frame.isEmpty()) {
      hide();
      return;
    }
    // A one-pixel outline: the frame minus the frame shrunk by one pixel on each side. Example: a
    // frame at 99,99 sized 102x52 keeps only the ring around 100,100 sized 100x50.
    const QRegion lines = QRegion(frame).subtracted(QRegion(frame.adjusted(1, 1, -1, -1)));
    // The clock refreshes every second: a frame already shown where it was is not painted again
    // (its pending repaint would go out with whatever else the window paints next).
    const bool sameLines = lines == mask();
    // Same mask and already visible: nothing is done, so a tick that does not move the frame costs
    // no repaint.
    if (sameLines && isVisible()) return;
    // Calls setMask only when the lines moved, since setting a mask repaints the area it covers.
    if (!sameLines) setMask(lines);
    show();
    update();
  }

  // Draws with the view's painter the dots that the repainted area dirty of view (a view of the
  // window, in its own coordinates) touches, each from an image made once (stroking every dot for
  // every picture cost the main thread about a third of its time while recording).
  void PaintDots(QWidget &view, QPainter &painter, const QRegion &dirty) {
    for (const auto &[channel, dot] : window_->Dots()) {
      // The dot's area in window coordinates, moved into the view's own coordinates by subtracting
      // the view's position.
      const QRect area = DotArea(dot).translated(-view.pos());
      if (!dirty.intersects(area)) continue;
      // Passes the area minus the reach on each side, which is the ellipse size that DotImage
      // grows back by the same reach. The image therefore lines up with the area's top-left
      // corner.
      painter.drawImage(area.topLeft(),
                        DotImage(dot.colour, area.size() - QSize(2 * kReach, 2 * kReach), kPenWidth, kReach));
    }
  }

 protected:
  // A one-pixel drawRect of the frame covers exactly the pixels of the outline that Refresh set as
  // the mask.
  void paintEvent(QPaintEvent *) override {
    const QRect frame = FrameRect();
    if (frame.isEmpty()) return;
    QPainter p(this);
    p.setPen(QPen(QColor(0, 255, 0), 1));
    p.drawRect(frame);
  }

 private:
  // With a width of 5, kReach is 5/2+1 = 3 pixels on every side.
  static constexpr int kPenWidth = 5;
  // The pen reaches half its width (rounded up) beyond the ellipse's rectangle.
  static constexpr int kReach = kPenWidth / 2 + 1;

  // The selection frame's one-pixel lines just outside the cell, where no view lies (empty: none).
  QRect FrameRect() const {
    // Returns an empty rectangle when the layout has no selected cell with a positive size. That
    // hides the overlay.
    const LRect f = window_->SelectionFrame();
    if (f.Width() <= 0 || f.Height() <= 0) return QRect();
    // The top-left corner moves one pixel up and left, and the bottom-right corner is taken as the
    // inclusive corner. Example: a cell with left 100 and right 200 gives a frame spanning x 99 to
    // 200.
    return QRect(QPoint(f.left - 1, f.top - 1), QPoint(f.right, f.bottom));
  }

  // The pixels a dot's stroked ellipse may touch.
  static QRect DotArea(const StationMainWindow::Dot &dot) {
    // The inclusive QPoint corners take right-1 and bottom-1. Example: a dot rect with left 10 and
    // right 20 gives an ellipse from x 10 to 19, and the area grows by the 3-pixel reach to x 7 to
    // 22.
    const QRect ellipse(QPoint(dot.rect.left, dot.rect.top), QPoint(dot.rect.right - 1, dot.rect.bottom - 1));
    return ellipse.adjusted(-kReach, -kReach, kReach, kReach);
  }

  // A dot drawn once per colour and size onto a transparent image, kept: drawn without
  // antialiasing, its pixels are the ones a stroke onto the window gives.
  const QImage &DotImage(uint32_t rgb, QSize size, int penWidth, int reach) {
    // The key is colour and ellipse size only, because pen width and reach are always the class
    // constants.
    const auto key = std::make_tuple(rgb, size.width(), size.height());
    auto found = dots_.find(key);
    if (found != dots_.end()) return found->second;
    // The image is larger than the ellipse by the reach on each side, so the whole stroke lands
    // inside it.
    QImage image(size + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      // The colour is read as 0xRRGGBB: bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue.
      const QColor colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      painter.setPen(QPen(colour, penWidth));
      painter.setBrush(colour);
      painter.drawEllipse(QRect(QPoint(reach, reach), size));
    }
    // std::map nodes do not move, so the returned reference stays valid while the cache only
    // grows.
    return dots_.emplace(key, std::move(image)).first->second;
  }

  // The owning main window. It supplies the dots and the selection frame on every refresh and
  // paint.
  StationMainWindow *window_;
  // Cache of drawn dots, kept for the overlay's lifetime and never pruned.
  std::map<std::tuple<uint32_t, int, int>, QImage> dots_;
  // Areas repainted at the last Refresh. The next change must repaint these too, so that removed
  // dots are erased.
  QRegion shownDots_;  // the dots' areas, window coordinates
};

// What the snapshot command asks of the window: the login gate, its message boxes, the viewer.
class WindowSnapshots final : public SnapshotWindows {
 public:
  // Holds a reference to the window. SnapshotCommand builds one on the stack for the length of a
  // single TakeSnapshot call.
  explicit WindowSnapshots(StationMainWindow &window) : window_(window) {}
  bool CheckLogin() override { return window_.CheckLogin(); }
  // The snapshot code's messages have no caption string: caption id 0 and an OK button.
  void ShowMessage(int textStringId) override { window_.MessageBox(0, textStringId, kMbOk); }
  // Passes ownership of the taken image on to the window's snapshot viewer.
  void ShowSnapshotWindow(std::unique_ptr<SnapshotImage> image) override { window_.ShowSnapshotViewer(std::move(image)); }

 private:
  StationMainWindow &window_;
};

// Once per kind of thing (a command once per id, so one logged command hides no other).
void LogMissingOnce(const std::string &what) {
  // Function-local static map kept for the whole process. Each distinct text is logged the first
  // time only and never again.
  static std::map<std::string, bool> said;
  if (!said[what]) {
    said[what] = true;
    LogDebug("main window: %s missing, not done \n", what.c_str());
  }
}

}  // namespace

// Posted plat::ui messages addressed to Handle() come back through this port to OnMessage, on the
// window's thread.
StationMainWindow::StationMainWindow()
    : port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })) {
  setWindowTitle(QStringLiteral("Castora DVR"));
  // Frameless: the skin draws its own title and close, minimise and maximise controls, which
  // arrive as commands.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);
  setAutoFillBackground(true);
  // -1 means no video status has been reported for the slot. ApplyReportedVideoStatus skips such
  // slots, and the first real report always differs from -1, so it always gets posted.
  for (size_t k = 0; k < kSlotCount; ++k) reportedLost_[k] = postedLost_[k] = -1;
  // Each tick first runs the app's timer and then applies every reported video status again. A
  // status whose posted message was missed is still shown within a second.
  clockTimer_.setInterval(1000);
  connect(&clockTimer_, &QTimer::timeout, this, [this] {
    if (app_) app_->OnTimer();
    ApplyReportedVideoStatus();
  });
}

StationMainWindow::~StationMainWindow() {
  // The timer stops first, so no tick runs against panels and views that are being destroyed.
  clockTimer_.stop();
  DestroyPanels();
  delete splash_;
  // Unregistering keeps the capture library from calling VideoStatusCallback with a pointer to
  // this destroyed window.
  if (app_ && app_->Capture().RegisterVideoStatusCallback) app_->Capture().RegisterVideoStatusCallback(nullptr, nullptr);
}

// Zero before Attach. After it, the app's atomic channel count.
int StationMainWindow::ChannelCount() const { return app_ ? app_->Channels().count.load() : 0; }

SkinVariant StationMainWindow::Variant() const {
  // Without a skin, the standard variant is assumed.
  switch (skin_ ? skin_->skin() : station::ui::Skin::Standard) {
    case station::ui::Skin::V1: return SkinVariant::V1;
    case station::ui::Skin::Oem: return SkinVariant::Oem;
    case station::ui::Skin::Standard: break;
  }
  return SkinVariant::Standard;
}

// ---- Start-up ----------------------------------------------------------------------------------

int StationMainWindow::BuildUi() {
  // Both skin files are read. A value other than 0 or 1 is only logged, and the skin object gets
  // the bytes as read.
  const station::ui::SkinBytes bytes = station::ui::ReadSkinBytes(GetExeFolder());
  for (const auto &[file, value] : {std::pair{"skin.dll", bytes.skin}, std::pair{"sysskin.dll", bytes.sysSkin}})
    if (value != 0 && value != 1) LogDebug("%s holds %d, no skin: the standard one \n", file, value);
  station::ui::SkinContext ctx;
  ctx.config = &app_->Config();
  ctx.indicatorStates = &indicatorStates_;
  const QScreen *screen = QGuiApplication::primaryScreen();
  // A fallback size of 1024x768 is used when Qt reports no primary screen.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  ctx.screenWidth = available.width();
  ctx.screenHeight = available.height();
  ctx.programFolder = GetExeFolder();
  // The window itself is the user pointer. The static VideoStatusCallback casts it back to reach
  // reportedLost_ and postedLost_.
  ctx.registerVideoStatus = [this] {
    CallExport(app_->Capture().RegisterVideoStatusCallback, &StationMainWindow::VideoStatusCallback,
               static_cast<void *>(this));
  };
  ctx.checkLogin = [this](int) { return CheckLogin(); };
  ctx.showChannelPage = [this](int direction) { ShowPage(direction); };
  ctx.channelPanelLaidOut = [this] { OnChannelPanelLaidOut(); };
  // The skin calls this after it sizes the window. The layout takes the new size, and then the
  // views are arranged for every channel.
  ctx.arrangeViews = [this] {
    layout_->SetWindow(Variant(), skin_->m_nWndWidth, skin_->m_nWndHeight);
    ApplyChannelLayout(ChannelCount());
  };
  // The skin is created before the views but built later (Build). Its callbacks above need layout_
  // and the views to exist by then.
  skin_ = std::make_unique<station::ui::MainWindowSkin>(this, bytes, ctx);
  // The idle picture is drawn by a 32-bit surface here (the views paint it with Qt).
  const IdlePicture idle = LoadIdlePicture(GetExeFolder(), false);
  // The QImage wraps the loader's buffer without owning it. copy() makes it own its pixels before
  // idle goes out of scope.
  if (idle.loaded)
    idlePicture_ = QImage(idle.buffer.data(), idle.width, idle.height, idle.width * 4, QImage::Format_RGB32).copy();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Exactly kSlotCount views are made, all children of the window. Their names are their slot
    // numbers.
    auto *view = new CVideoView(this);
    view->SetIdlePicture(&idlePicture_);
    view->setObjectName(QString::number(slot));
    view->SetDropHandler([this](CVideoView &target, std::span<const uint8_t> data) { return OnViewDrop(target, data); });
    view->SetPaintOver([this](CVideoView &target, QPainter &painter, const QRegion &dirty) {
      // The overlay does not exist yet while views are made. The check covers paints that come
      // before the overlay is set below.
      if (overlay_) static_cast<ViewOverlay *>(overlay_)->PaintDots(target, painter, dirty);
    });
    views_[static_cast<size_t>(slot)] = view;
  }
  // Created after the views, so it stacks above them. ApplyViews and ShowChannelViews raise it
  // again after changing them.
  overlay_ = new ViewOverlay(this);
  // The layout works directly on the config's channel order array. A swap made by dragging
  // therefore changes the config, which OnViewDrop saves.
  layout_.emplace(std::span<int32_t, kSlotCount>(app_->Config().global.anChannelOrder));
  skin_->Build();
  ptz_ = std::make_unique<station::CPtzControl>(app_->Config());
  // Every PTZ pad button reports its presses and releases to eventFilter, where they become camera
  // moves and stops.
  for (int button = kPtzFirstButton; button <= kPtzLastButton; ++button)
    if (auto *b = skin_->Button(button)) b->installEventFilter(this);
  if (auto *spin = qobject_cast<QAbstractSlider *>(skin_->Control(id::kPresetSpin)))
    connect(spin, &QAbstractSlider::actionTriggered, this, [this](int action) {
      // The step-down action counts as -1 and every other action as +1.
      OnPresetSpin(action == QAbstractSlider::SliderSingleStepSub ? -1 : 1);
    });
  // Tells the layout the window size after Build has set it, before the overlay takes the window's
  // full rectangle.
  layout_->SetWindow(Variant(), skin_->m_nWndWidth, skin_->m_nWndHeight);
  overlay_->setGeometry(rect());
  overlay_->raise();
  RefreshOverlay();
  // A change of the primary screen's geometry resizes the skin and rearranges the views through
  // OnDisplayChange.
  if (QScreen *primary = QGuiApplication::primaryScreen())
    connect(primary, &QScreen::geometryChanged, this,
            [this](const QRect &geometry) { OnDisplayChange(geometry.width(), geometry.height()); });
  show();
  // Returns the skin byte read from the skin file, not whether the build succeeded.
  return bytes.skin;
}

void StationMainWindow::AddTrayIcon() {
  // Without a tray, tray_ stays null and HideToTray minimises instead of hiding.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    LogDebug("no system tray on this desktop: no tray icon \n");
    return;
  }
  tray_ = new QSystemTrayIcon(this);
  // The icon is a plain 32x32 square of one colour, drawn here rather than loaded.
  QPixmap icon(32, 32);
  icon.fill(QColor(0x2F, 0x7D, 0xD1));
  tray_->setIcon(QIcon(icon));
  tray_->setToolTip(QStringLiteral("DVR SYSTEM"));
  // A double click on the icon brings the window back, whether it was hidden or minimised.
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
      ShowAgain();
      update();
    }
  });
  auto *menu = new QMenu(this);
  // Uses the resource text when it loads and a fixed English text when the resource is empty. The
  // resource is loaded twice for this.
  menu->addAction(QString::fromStdString(LoadResString(32806).empty() ? "Open dvr system" : LoadResString(32806)),
                  this, [this] {
                    ShowAgain();
                    // Reapplies the current split so the views and previews are laid out again
                    // after the window reappears.
                    ApplyChannelLayout(layout_->splitCount);
                  });
  menu->addAction(QStringLiteral("System Setting"), this, [this] {
    ShowAgain();
    // Settings still asks for login and rights in OpenSettings, after the window is shown.
    OnCommand(kMenuSettings);
  });
  menu->addAction(QStringLiteral("Exit"), this, [this] {
    if (app_) app_->ExitStation();
  });
  tray_->setContextMenu(menu);
  tray_->show();
}

void StationMainWindow::ResetViews() {
  // Clears the floating flags, recording dots, full screen, page rotation and paging, then resizes
  // the layout to the skin's window size.
  floating_.fill(false);
  dots_.clear();
  layout_->fullScreenMode = false;
  layout_->pageRotation = false;
  layout_->pageStart = 0;
  layout_->SetWindow(Variant(), skin_->m_nWndWidth, skin_->m_nWndHeight);
  for (CVideoView *view : views_) {
    // Each view drops its channel and video state. The kSlotCount layout that follows arranges
    // them all again.
    view->m_nChannel = -1;
    view->m_bActive = 0;
    view->m_bShowsVideo = 0;
  }
  ApplyChannelLayout(kSlotCount);
}

void StationMainWindow::StartClockTimer() { clockTimer_.start(); }

void StationMainWindow::ShowChannelViews() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    CVideoView *view = views_[static_cast<size_t>(slot)];
    char caption[8];
    // Two-digit caption from one: slot 0 gives "01" and slot 9 gives "10".
    std::snprintf(caption, sizeof caption, "%02d", slot + 1);
    view->setAccessibleName(QString::fromLatin1(caption));
    view->m_nSlot = slot;
    view->show();
  }
  // The views just shown would otherwise cover the overlay's frame.
  overlay_->raise();
}

int StationMainWindow::MessageBox(int captionStringId, int textStringId, unsigned type) {
  // Both caption and text are string resource ids. The caption is passed after the text.
  const int answer = plat::ui::MessageBox(this, LoadResString(static_cast<uint32_t>(textStringId)),
                                          LoadResString(static_cast<uint32_t>(captionStringId)), type);
  // Every answer other than OK, including closing the box, counts as cancel.
  return answer == plat::ui::IDOK ? kIdOk : kIdCancel;
}

void StationMainWindow::PostStartupMode() {
  // Posted rather than called, so the startup mode runs once the current start-up work has
  // returned to the event loop. OnMessage hands it to OnStartupMode.
  plat::ui::PostMessage(Handle(), WM_STATION_STARTUP_MODE, 0, reinterpret_cast<intptr_t>(Handle()));
}

void StationMainWindow::EndDialog() {
  // Set before quitting. closeEvent then accepts the close and changeEvent stops changing the
  // stacking.
  runEnded_ = true;
  // Queued, so quit happens only after the caller and the current event have finished.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void StationMainWindow::ShowSplash() {
  QImage splashPicture;
  if (picture::RgbPicture file; picture::ReadBmpFile(GetExeFolder() + kSplashPictureFile, file))
    splashPicture = QImage(file.rgb.data(), file.width, file.height, file.width * 3, QImage::Format_RGB888).copy();
  if (splashPicture.isNull()) {
    // The built-in picture: the product name on the window's colours.
    splashPicture = QImage(420, 180, QImage::Format_RGB32);
    splashPicture.fill(kBackground);
    QPainter p(&splashPicture);
    p.setPen(QColor(0xE8, 0xEA, 0xEE));
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 26, QFont::Bold));
    p.drawText(splashPicture.rect().adjusted(0, 0, 0, -30), Qt::AlignCenter, QStringLiteral("Castora DVR"));
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
    p.setPen(QColor(0x2F, 0x7D, 0xD1));
    p.drawText(splashPicture.rect().adjusted(0, 60, 0, 0), Qt::AlignCenter, QStringLiteral("starting..."));
  }
  // Top-level label with no parent. The window owns it through splash_ and deletes it in
  // CloseSplash or its destructor.
  auto *splash = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
  splash->setPixmap(QPixmap::fromImage(splashPicture));
  splash->resize(splashPicture.size());
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    splash->move(screen->geometry().center() - splash->rect().center());
  splash->show();
  // Processes pending events so the splash is painted before start-up continues without returning
  // to the event loop.
  QApplication::processEvents();
  splash_ = splash;
}

void StationMainWindow::CloseSplash() {
  // Deleting null does nothing, so a second call or a missing splash is harmless.
  delete splash_;
  splash_ = nullptr;
}

void StationMainWindow::PlaceStateButtons(bool loggedIn) {
  // Positions are measured back from the window's right and bottom edges, so the button follows
  // the window size.
  const int W = width(), H = height();
  if (auto *lock = skin_->Button(id::kLock)) {
    switch (Variant()) {
      // The four numbers are bitmap resource ids for the button's states, and the last two are its
      // position.
      case SkinVariant::Standard: lock->SetBitmapsAt(579, 580, 580, 579, W - 254, H - 50); break;
      case SkinVariant::Oem:
        // Only the OEM skin shows a different set of bitmaps for the logged-in and logged-out
        // states.
        if (loggedIn) lock->SetBitmapsAt(767, 766, 768, 767, W - 262, H - 65);
        else lock->SetBitmapsAt(782, 781, 783, 782, W - 262, H - 65);
        break;
      case SkinVariant::V1:
        lock->SetBitmapsAt(868, 867, 869, 868, W - 163, H - 71);
        // The V1 skin's button has one look; its caption says what a press does next.
        if (skin_->m_nSkin != 1)
          if (auto *caption = skin_->Caption(1215)) caption->SetText(QString::fromStdString(LoadResString(loggedIn ? 746 : 765)));
        break;
    }
  }
  // With a system skin the network button is placed again after the lock button moves.
  if (skin_->m_nSysSkin != 0) skin_->PlaceNetworkButton();
}

void StationMainWindow::HideMainWindow() { hide(); }

void StationMainWindow::ShowAgain() {
  // A minimised window has to be restored with showNormal; plain show would leave it minimised.
  if (isMinimized()) showNormal();
  else show();
}

void StationMainWindow::HideToTray() {
  // Hidden, only the tray icon brings the window back; a desktop without a tray gets it minimised
  // instead, where its task bar or window list finds it.
  if (tray_) hide();
  else showMinimized();
}

void StationMainWindow::CloseFloatingWindows() {
  // Stops each floating preview and hides its window; the windows themselves are kept for reuse by
  // FloatChannel.
  CloseAllFloating();
  floating_.fill(false);
}

void StationMainWindow::DestroyPanels() {
  // Deleted and set to null, so the Open functions create fresh panels next time.
  delete colourPanel_;
  delete presetForm_;
  delete ptzPanel_;
  colourPanel_ = nullptr;
  presetForm_ = nullptr;
  ptzPanel_ = nullptr;
}

void StationMainWindow::DestroyChannelTree() {
  // Empties and hides the tree the skin made. The tree widget itself stays with the skin.
  if (auto *tree = skin_ ? skin_->Tree() : nullptr) {
    tree->clear();
    tree->hide();
  }
}

bool StationMainWindow::RunLoginPanel() {
  // Created on first use and then reused. Its save callback writes the same config object that the
  // panel edits.
  if (!loginPanel_) {
    StationConfig &config = app_->Config();
    loginPanel_ = new station::users::admin_login_form(this, config, app_->Users(), [&config] { SaveStationConfig(config); });
  }
  return loginPanel_->RunLogin();
}

void StationMainWindow::OnClockTick() {
  // Full screen hides the captions, so they are not updated there.
  if (!layout_->fullScreenMode) UpdateClockCaptions();
  // RotationTick uses the configured patrol seconds. Only when it turns the page are the views
  // laid out again.
  if (layout_->RotationTick(app_->Config().global.nPatrolSeconds, ChannelCount())) ApplyViews();
  // The dots and the indicators follow the recordings, also those the alarms started or ended.
  RecordStateShown();
  RefreshOverlay();
}

void StationMainWindow::UpdateClockCaptions() {
  // The standard skin shows no date and time captions.
  if (Variant() == SkinVariant::Standard) return;
  const plat::LocalDateTime now = plat::LocalTime();
  char date[16], time[16];
  // Zero-padded to fixed widths: a time of 9:05:03 is shown as 09:05:03.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", now.year, now.month, now.day);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  // The comma sets the text and then repaints the caption.
  if (auto *c = skin_->Fresh(id::kDate)) c->m_strText = QString::fromLatin1(date), c->update();
  if (auto *c = skin_->Fresh(id::kTime)) c->m_strText = QString::fromLatin1(time), c->update();
  if (Variant() == SkinVariant::Oem)
    if (auto *user = qobject_cast<QLabel *>(skin_->Control(id::kUser))) {
      // When no one is logged in the label shows its prefix with an empty name.
      const std::string name = app_->LoggedIn() ? std::string(TextOf(app_->Config().global.szUser)) : "";
      user->setText(QString::fromUtf8("当前用户:") + QString::fromStdString(name));
    }
}

void StationMainWindow::StopPageRotation() {
  // The tick count is reset as well, so a later start begins a full interval.
  layout_->pageRotation = false;
  layout_->pageRotationTick = 0;
}

void StationMainWindow::Attach(StationApp *app) {
  app_ = app;
  // A null app only clears app_, and no wake hook is set.
  if (!app) return;
  // Called on any thread: the drain runs on this window's thread.
  app->MainThread().wake = [this] {
    // Queued on the window's thread, so the tasks run there no matter which thread called wake.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // app_ is checked again when the task runs, because it can change between the wake and
          // the drain.
          if (app_) app_->RunMainThreadTasks();
        },
        Qt::QueuedConnection);
  };
}

void StationMainWindow::TearDownWindow() {
  // The normal cursor comes back in case a busy cursor was set.
  setCursor(Qt::ArrowCursor);
  delete tray_;
  tray_ = nullptr;
  // std::exchange empties the list before any viewer is deleted, so the loop works on its own
  // copy.
  for (QWidget *viewer : std::exchange(snapshotViewers_, {})) delete viewer;
  // Floating windows are deleted and forgotten, and every channel goes back to not floating.
  for (CShowFrameVideo *window : floatWindows_) delete window;
  floatWindows_.clear();
  floating_.fill(false);
  // The views keep a pointer to this image. Releasing it leaves them an empty image.
  idlePicture_ = QImage();
  delete noDiskWindow_;
  noDiskWindow_ = nullptr;
}

// ---- Capture control and recording ---------------------------------------------------------------

void StationMainWindow::LayOutForChannels(int count) { ApplyChannelLayout(count); }

void StationMainWindow::SetUpForumLink() {}  // the skin's build placed or hid the link label

void StationMainWindow::MarkViewWithoutChannel(int view) {
  // Slot numbers outside 0 to kSlotCount-1 are ignored.
  if (view < 0 || view >= kSlotCount) return;
  CVideoView *v = views_[static_cast<size_t>(view)];
  // -1 marks a view that shows no channel. OnViewMenu refuses such views.
  v->m_nChannel = -1;
  v->m_bActive = 0;
  v->m_bShowsVideo = 0;
  v->update();
}

bool StationMainWindow::AttachChannelView(int slot, int channel, VexoWindowHandle &window, VexoRect &rect) {
  // Returns false, and leaves window and rect untouched, for a slot outside the views.
  if (slot < 0 || slot >= kSlotCount) return false;
  CVideoView *view = views_[static_cast<size_t>(slot)];
  view->m_nChannel = channel;
  view->m_bShowsVideo = 1;
  view->m_pOwner = this;
  view->m_bActive = 1;
  // The view becomes a drop target, so a channel dragged onto it reaches OnViewDrop.
  view->RegisterDropTarget();
  window = view->Handle();
  // The rectangle is the view's whole client area, from 0,0 to its current width and height.
  rect = VexoRect{0, 0, view->width(), view->height()};
  return true;
}

bool StationMainWindow::ShowsInFloatingWindow(int channel) {
  // Channels outside 0 to kSlotCount-1 count as not floating.
  return channel >= 0 && channel < kSlotCount && floating_[static_cast<size_t>(channel)];
}

void StationMainWindow::StartFloatingPreview(int channel) {
  // Does nothing for a channel that has never had a floating window.
  if (CShowFrameVideo *window = FloatWindowOf(channel)) StartFloatingPreview(*window, channel);
}

int StationMainWindow::FillChannelTree() {
  // -1 means the skin has no tree; 0 means the tree was filled.
  if (!skin_ || !skin_->Tree()) return -1;
  station::ui::FillChannelTree(*skin_->Tree(), app_->Config(), ChannelCount());
  return 0;
}

void StationMainWindow::RefreshDialogData() { update(); }

void StationMainWindow::UpdateDiskCaption(const std::string &text) {
  if (auto *disk = qobject_cast<QLabel *>(skin_ ? skin_->Control(id::kDisk) : nullptr))
    disk->setText(QString::fromStdString(text));
}

void StationMainWindow::RefreshOverlay() {
  if (overlay_) static_cast<ViewOverlay *>(overlay_)->Refresh();
}

void StationMainWindow::DrawRecordingFrame(int channel) {
  if (channel < 0 || channel >= kSlotCount || !layout_) return;
  // The dot's colour depends on the blink option, the channel's alarm-record state, its motion
  // alarm and its record type.
  const ChannelConfig &c = app_->Config().channels[static_cast<size_t>(channel)];
  const auto colour = RecordDotColour({app_->Config().global.bRecordBlink != 0, app_->Rec().AlarmRecordState(channel),
                                       c.bMotionAlarm != 0, c.nRecordType});
  // In single view only the selected channel's dot is kept; every other channel returns here
  // without change.
  const bool inLayout = !layout_->singleView;
  if (!inLayout && channel != layout_->current) return;
  const auto rect = layout_->RecordDotRect(channel, inLayout);
  // No colour or no place for the dot removes any earlier dot. The overlay is refreshed only when
  // a dot was actually removed.
  if (!colour || !rect) {
    if (dots_.erase(channel)) RefreshOverlay();
    return;
  }
  const Dot dot{*rect, *colour};
  auto it = dots_.find(channel);
  // A dot already shown with the same place and colour causes no refresh, so repeated calls each
  // tick cost nothing.
  if (it != dots_.end() && it->second.rect == dot.rect && it->second.colour == dot.colour) return;
  dots_[channel] = dot;
  RefreshOverlay();
}

void StationMainWindow::ShowNoDiskWindow() {
  // Created once, modeless and topmost, shown again by every recording start that finds no room.
  if (!noDiskWindow_) {
    noDiskWindow_ = new QWidget(this, Qt::Dialog | Qt::WindowStaysOnTopHint);
    noDiskWindow_->setWindowTitle(QString::fromStdString(LoadResString(491)));
    auto *text = new QLabel(QString::fromStdString(LoadResString(492)), noDiskWindow_);
    text->setWordWrap(true);
    // The control id lets id-based code find the label.
    plat::ui::SetControlId(text, 1289);
    auto *box = new QVBoxLayout(noDiskWindow_);
    box->addWidget(text);
    noDiskWindow_->resize(360, 120);
  }
  noDiskWindow_->show();
  noDiskWindow_->raise();
}

void StationMainWindow::ShowMessage(int captionStringId, int textStringId) {
  MessageBox(captionStringId, textStringId, kMbOk);
}

bool StationMainWindow::CheckLogin() {
  // A user who is already logged in is never shown the panel.
  if (app_ && app_->LoggedIn()) return true;
  const bool loggedIn = RunLoginPanel();
  if (loggedIn && app_) app_->SetLoggedIn(true);
  // The lock button follows the result whether the login succeeded or not.
  if (skin_) PlaceStateButtons(loggedIn);
  update();
  return loggedIn;
}

void StationMainWindow::LockCommand() {
  // While logged in the button locks the station; otherwise it asks for a login.
  if (!app_->LoggedIn()) {
    CheckLogin();
    return;
  }
  // Logs out and moves the button to its logged-out look.
  app_->SetLoggedIn(false);
  PlaceStateButtons(false);
  update();
}

void StationMainWindow::OpenLogViewer() {
  // Created on first use and then reused. exec makes it modal while it is open.
  if (!logViewer_) logViewer_ = new station::users::CLOG_FORM(this, app_->Db(), app_->Config());
  logViewer_->exec();
}

// ---- Layouts -------------------------------------------------------------------------------------

void StationMainWindow::ApplyChannelLayout(int count) {
  // The layout computes the views for count channels, and ApplyViews moves them and their
  // previews.
  layout_->ApplyChannelLayout(count);
  ApplyViews();
}

void StationMainWindow::OnDisplayChange(int width, int height) {
  if (!skin_ || !layout_) return;
  // A screen of exactly 1024x768 gets an 800x600 window that is not maximised. Any other size,
  // such as 1920x1080, fills the screen and is marked maximised.
  const bool small = width == 1024 && height == 768;
  skin_->m_nWndWidth = small ? 800 : width;
  skin_->m_nWndHeight = small ? 600 : height;
  skin_->m_bMaximized = small ? 0 : 1;
  // The skin is laid out, then the layout sized, then the views arranged. ApplyChannelLayout needs
  // the layout to know the new window size.
  skin_->Layout(skin_->m_nWndWidth, skin_->m_nWndHeight);
  layout_->SetWindow(Variant(), skin_->m_nWndWidth, skin_->m_nWndHeight);
  update();
  ApplyChannelLayout(ChannelCount());
  // With a system skin the network button is placed again after the skin's layout.
  if (skin_->m_nSysSkin > 0) skin_->PlaceNetworkButton();
}

void StationMainWindow::ApplyViews() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    CVideoView *view = views_[static_cast<size_t>(slot)];
    const LRect &r = layout_->Views()[static_cast<size_t>(slot)];
    // Views without a cell are hidden and given zero size, so no stale preview rectangle stays on
    // screen.
    if (r.Empty()) {
      view->hide();
      view->setGeometry(0, 0, 0, 0);
    } else {
      view->setGeometry(r.left, r.top, r.Width(), r.Height());
      view->show();
    }
  }
  // The tracking picture belongs to the view it was shown in; a new layout gives every view its
  // preview, so the tracking display ends with it (its flag would otherwise stay on).
  StopMotionTracking();
  // Previews are pointed at the new geometry before the overlay is moved to the top again.
  RetargetPreviews();
  overlay_->setGeometry(rect());
  overlay_->raise();
  RefreshOverlay();
}

void StationMainWindow::RetargetPreviews() {
  if (!app_) return;
  const StationCaptureApi &capture = app_->Capture();
  const int count = ChannelCount();
  // Only opened channels with a slot in the current layout and no floating window get a main-view
  // preview.
  for (int c = 0; c < count && c < kSlotCount; ++c) {
    const int handle = app_->Channels().Handle(c);
    const int slot = layout_->SlotOf(c);
    if (handle == -1 || slot < 0 || floating_[static_cast<size_t>(c)]) continue;
    CVideoView *view = views_[static_cast<size_t>(slot)];
    const VexoRect rect{0, 0, view->width(), view->height()};
    // The preview rectangle is the view's whole client area. One UpdateVideoPreview after the loop
    // applies all the changes.
    CallExport(capture.StartVideoPreview, handle, view->Handle(), &rect, 0, 0, 0);
  }
  CallExport(capture.UpdateVideoPreview);
}

void StationMainWindow::SplitCommand(int split) {
  if (!CheckLogin()) return;
  layout_->SetSplit(split);
  // The selection goes back to the first channel with every new split from a button.
  layout_->current = 0;
  ApplyViews();
}

void StationMainWindow::SingleViewCommand() {
  // Entering single view twice does nothing. Leaving it is handled by OnViewDoubleClick.
  if (!CheckLogin() || layout_->singleView) return;
  layout_->EnterSingleView();
  ApplyViews();
}

void StationMainWindow::ShowControlPanels(bool show) {
  // Every control of the skin but the views and the overlay; remembered so leaving full screen
  // shows again exactly what was shown.
  if (!show) {
    // A widget's visibility is recorded before hiding it. The views and the overlay are left for
    // the full-screen layout.
    panelsShown_.clear();
    for (QObject *child : children()) {
      auto *w = qobject_cast<QWidget *>(child);
      if (!w || w == overlay_ || dynamic_cast<CVideoView *>(w)) continue;
      panelsShown_[w] = w->isVisible();
      w->hide();
    }
    return;
  }
  // Restores each recorded widget to its old visibility, then forgets the record, so a second
  // restore does nothing.
  for (const auto &[w, shown] : panelsShown_) w->setVisible(shown);
  panelsShown_.clear();
}

void StationMainWindow::ToggleFullScreen() {
  if (!layout_->fullScreenMode) {
    // The normal geometry is saved before the window grows, so that leaving full screen can
    // restore it.
    normalGeometry_ = geometry();
    // Keeps keyboard focus on the window, where keyPressEvent turns Escape into leaving full
    // screen.
    setFocus();
    setGeometry(layout_->FullScreen().left, layout_->FullScreen().top, layout_->FullScreen().Width(),
                layout_->FullScreen().Height());
    ShowControlPanels(false);
  } else {
    setGeometry(normalGeometry_);
    ShowControlPanels(true);
  }
  // The layout's mode is switched after the geometry change, so ApplyViews computes the views for
  // the new mode.
  layout_->ToggleFullScreen();
  ApplyViews();
  update();
}

void StationMainWindow::ShowPage(int forward) {
  // Redraws only when the layout reports that the page changed.
  if (layout_->ShowPage(forward, ChannelCount())) ApplyViews();
}

void StationMainWindow::TogglePageRotation() {
  // Rotation needs the patrol option, at least one channel and a login, checked in that order. So
  // the login is asked for last.
  if (!app_->Config().global.bPatrol || ChannelCount() <= 0 || !CheckLogin()) return;
  layout_->TogglePageRotation();
  ApplyViews();
}

// An empty LRect when there is no layout, which makes the overlay hide its frame.
LRect StationMainWindow::SelectionFrame() const { return layout_ ? layout_->SelectionCell(ChannelCount()) : LRect{}; }

void StationMainWindow::OnViewClick(int slot) {
  // A negative current selection makes clicks do nothing.
  if (!CheckLogin() || layout_->current < 0) return;
  const int old = layout_->current;
  // When Select refuses the slot, the selection, audio and overlay stay as they were.
  if (!layout_->Select(slot, ChannelCount())) return;
  // Publishes the new selection in the app's atomic current channel, which other code reads.
  app_->Channels().current.store(layout_->current);
  // Moves the audio preview from the old selection to the new one, when either has audio on.
  FollowAudioPreview(old, layout_->current);
  if (colourPanel_) colourPanel_->UpdateColorPanelCaption();
  RefreshOverlay();
}

void StationMainWindow::OnViewDoubleClick(int slot) {
  // The floating flags are handed to the layout as a read-only span.
  const std::span<const bool> floating(floating_.data(), floating_.size());
  const bool wasFullScreen = layout_->fullScreenMode;
  if (!layout_->ToggleSingleView(slot, ChannelCount(), floating)) return;
  app_->Channels().current.store(layout_->current);
  // A double click that ends full screen restores the saved geometry and the hidden controls here,
  // since the layout only changes its own state.
  if (wasFullScreen && !layout_->fullScreenMode) {  // a double click in full screen leaves it
    setGeometry(normalGeometry_);
    ShowControlPanels(true);
  }
  ApplyViews();
  update();
}

intptr_t StationMainWindow::OnViewDrop(CVideoView &target, std::span<const uint8_t> data) {
  const int count = ChannelCount();
  const int targetChannel = target.m_nChannel;
  // Refused means the dragged data was not accepted, and 0 is returned. Every other outcome
  // returns 1 after posting a click.
  const auto result = layout_->Drop(target.m_nSlot, data, count);
  if (result == LayoutModel::DropResult::Refused) return 0;
  if (result == LayoutModel::DropResult::OwnView) {
    // Dropping a channel onto its own view floats it. The message is posted, so the window opens
    // after the drop has finished.
    plat::ui::PostMessage(Handle(), WM_VIEW_DROP_SELF, static_cast<uintptr_t>(targetChannel),
                          reinterpret_cast<intptr_t>(target.PortHandle()));
  } else if (result == LayoutModel::DropResult::Swapped) {
    // After a swap the layout's current channel is the dragged one. Both views are given their
    // channels again from the new slots.
    const int dragged = layout_->current;
    views_[static_cast<size_t>(layout_->SlotOf(dragged))]->m_nChannel = dragged;
    views_[static_cast<size_t>(layout_->SlotOf(targetChannel))]->m_nChannel = targetChannel;
    app_->Channels().current.store(dragged);
    RetargetPreviews();
    SaveStationConfig(app_->Config());  // the order survives a restart
  }
  // The posted click selects the target slot once the drop has returned, just as a real click
  // would.
  plat::ui::PostMessage(Handle(), WM_VIEW_CLICK, static_cast<uintptr_t>(target.m_nSlot),
                        reinterpret_cast<intptr_t>(target.PortHandle()));
  return 1;
}

// ---- Menus -------------------------------------------------------------------------------------------

void StationMainWindow::AddCommand(QMenu *menu, int command, const QString &text) {
  QAction *action = menu->addAction(text);
  // The command id is stored on the action, so ChannelViewMenu's lookup finds it again by its
  // data.
  action->setData(command);
  // Queued, so the command runs after the menu has closed, as a command message would.
  connect(action, &QAction::triggered, this, [this, command] {
    plat::ui::PostMessage(Handle(), plat::ui::WM_COMMAND, plat::ui::MakeWParam(command, plat::ui::BN_CLICKED), 0);
  });
}

void StationMainWindow::OpenMenu(QMenu *menu) {
  // The menu deletes itself when it closes. Callers hand over ownership by passing a new menu.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(QCursor::pos());
}

QMenu *StationMainWindow::ChannelViewMenu(int c) {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menu191"));
  // The caller keeps c inside the channel count. The reference is read only while the menu is
  // built.
  const ChannelConfig &channel = app_->Config().channels[static_cast<size_t>(c)];
  AddCommand(menu, kMenuRecordOn, QStringLiteral("Enable current channel recoder"));
  AddCommand(menu, kMenuRecordOff, QStringLiteral("Close current channel recoder"));
  menu->addSeparator();
  AddCommand(menu, kMenuAllRecordOn, QStringLiteral("Enable all channels recoder"));
  AddCommand(menu, kMenuAllRecordOff, QStringLiteral("Close all channels recoder"));
  menu->addSeparator();
  QMenu *tv = menu->addMenu(QStringLiteral("TV OUT"));
  AddCommand(tv, kMenuTvRotation, QStringLiteral("Current channel"));
  AddCommand(tv, kMenuTvCurrent, QStringLiteral("Current channel"));
  AddCommand(tv, kMenuTvUp, QStringLiteral("Up channel"));
  AddCommand(tv, kMenuTvNext, QStringLiteral("Next Channel"));
  AddCommand(menu, kMenuFloatCurrent, QStringLiteral("Floating current channel window"));
  AddCommand(menu, kMenuFullScreen, ResText(layout_->fullScreenMode ? 504 : 503));
  AddCommand(menu, kMenuStreamOutput, QStringLiteral("Streaming output"));
  AddCommand(menu, kMenuColour, QStringLiteral("Color Adjustment"));
  QMenu *quality = menu->addMenu(QStringLiteral("Video Enhancement"));
  AddCommand(quality, kMenuQualityNormal, QStringLiteral("Normal"));
  AddCommand(quality, kMenuQualityMiddle, QStringLiteral("Middle Enhancement"));
  AddCommand(quality, kMenuQualityHigh, QStringLiteral("High Enhancement"));
  AddCommand(menu, kMenuDeinterlace, ResText(channel.bDeinterlace ? 723 : 724));
  StationAlarms *alarms = app_->Alarms();
  const bool tracking = channel.bMotionAlarm == 1 && alarms && alarms->Motion().MotionTrackingShown(c);
  AddCommand(menu, kMenuMotionTracking, ResText(tracking ? 733 : 732));

  // Finds an action of this menu or its submenus by the command stored in its data.
  auto item = [menu](int command) -> QAction * {
    for (QAction *a : menu->findChildren<QAction *>())
      if (a->data().toInt() == command) return a;
    return nullptr;
  };
  struct Level {
    int command;
    uint32_t text;
  };
  constexpr Level kLevels[] = {{kMenuQualityNormal, 726}, {kMenuQualityMiddle, 727}, {kMenuQualityHigh, 728}};
  // Only levels 0 to 2 get a checked, relabelled entry; any other level leaves all three
  // unchecked.
  if (channel.nQualityLevel >= 0 && channel.nQualityLevel < 3) {
    const Level &level = kLevels[channel.nQualityLevel];
    QAction *a = item(level.command);
    a->setCheckable(true);
    a->setChecked(true);
    a->setText(ResText(level.text));
  }
  const bool recording = app_->Rec().Recording(c);
  // Disables the entry that matches the current state: while recording, "enable" is greyed;
  // otherwise "close" is.
  item(recording ? kMenuRecordOn : kMenuRecordOff)->setEnabled(false);
  if (channel.bMotionAlarm == 0) item(kMenuMotionTracking)->setEnabled(false);
  const int handle = app_->Channels().Handle(c);
  // A channel without a capture handle is treated as version 0, which has no quality switch.
  if (!HasQualitySwitch(handle == -1 ? 0 : CallExport(app_->Capture().GetSystem_Version, handle)))
    item(kMenuDeinterlace)->setEnabled(false);
  return menu;
}

QMenu *StationMainWindow::ChannelTreeMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menu584"));
  AddCommand(menu, kMenuTreeFloat, QStringLiteral("Floating current channel window"));
  AddCommand(menu, kMenuTreeClose, QStringLiteral("Close current floating window"));
  AddCommand(menu, kMenuTreeFloatAll, QStringLiteral("FloatingA all channels window"));
  AddCommand(menu, kMenuTreeCloseAll, QStringLiteral("Close all channels floating window"));
  return menu;
}

QMenu *StationMainWindow::PictureMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("menu155"));
  // Texts and commands are paired by index, so the two arrays must stay the same length and order.
  constexpr const char *kTexts[] = {"4 screen", "8 screen", "9 screen", "16 screen", "25 screen", "36 screen"};
  constexpr int kOrder[] = {32783, 32842, 32784, 32785, 32833, 32786};
  for (size_t i = 0; i < std::size(kOrder); ++i) AddCommand(menu, kOrder[i], QString::fromLatin1(kTexts[i]));
  QMenu *rolling = menu->addMenu(QStringLiteral("Video rolling"));
  AddCommand(rolling, kMenuRotationOn, QStringLiteral("Enable video rolling"));
  AddCommand(rolling, kMenuRotationOff, QStringLiteral("Disable video rolling"));
  // Index 0 is the enable entry. The one that would do nothing in the current state is disabled.
  rolling->actions()[layout_->pageRotation ? 0 : 1]->setEnabled(false);
  return menu;
}

void StationMainWindow::OnViewMenu(int slot) {
  // Slots out of range, failed logins and views showing no channel open no menu.
  if (slot < 0 || slot >= kSlotCount || !CheckLogin()) return;
  if (views_[static_cast<size_t>(slot)]->m_nChannel < 0) return;
  // A right click selects the slot first, the same way a left click does, and the menu then works
  // on that channel.
  if (layout_->current >= 0 && layout_->Select(slot, ChannelCount())) {
    app_->Channels().current.store(layout_->current);
    RefreshOverlay();
  }
  const int c = app_->Channels().current.load();
  // The menu is built for the app's current channel, which may be a channel kept from before when
  // Select refused the slot.
  if (c >= 0 && c < ChannelCount()) OpenMenu(ChannelViewMenu(c));
}

void StationMainWindow::OnTreeMenu(int channel) {
  // -1 means the right click hit no channel, and no menu opens.
  if (channel == -1) return;
  OpenMenu(ChannelTreeMenu());
  // Repaints the tree after the menu opens, so its marks show the clicked item.
  if (auto *tree = skin_->Tree()) tree->update();
}

// ---- Sound, record player, TV output, picture quality -------------------------------------------------

void StationMainWindow::ShowAudioButtons(bool previewOn) {
  // Exactly one of the two buttons is shown: the one that switches to the other state.
  if (auto *on = skin_->Button(id::kAudioOn)) on->setVisible(!previewOn);
  if (auto *off = skin_->Button(id::kAudioOff)) off->setVisible(previewOn);
}

void StationMainWindow::SetAudioPreview(bool on) {
  if (!CheckLogin()) return;
  const int c = app_->Channels().current.load();
  // A current channel outside the views does nothing and keeps no audio flag.
  if (c < 0 || c >= kSlotCount) return;
  const int handle = app_->Channels().Handle(c);
  // Without a capture handle the flag is still saved, but neither the board nor the buttons
  // change.
  if (handle != -1) {
    CallExport(app_->Capture().SetAudioPreview, handle, on ? 1 : 0);
    ShowAudioButtons(on);
  }
  // The flag is kept per channel, so FollowAudioPreview can switch audio back on when the channel
  // is selected again.
  audioPreview_[static_cast<size_t>(c)] = on;
}

void StationMainWindow::FollowAudioPreview(int oldChannel, int newChannel) {
  if (oldChannel == newChannel) return;
  const StationCaptureApi &capture = app_->Capture();
  // The old channel is muted only when it had audio on and is open. The new one is unmuted under
  // the same conditions.
  if (AudioPreviewOn(oldChannel) && app_->Channels().Opened(oldChannel)) {
    CallExport(capture.SetAudioPreview, app_->Channels().Handle(oldChannel), 0);
    ShowAudioButtons(false);
  }
  if (AudioPreviewOn(newChannel) && app_->Channels().Opened(newChannel)) {
    CallExport(capture.SetAudioPreview, app_->Channels().Handle(newChannel), 1);
    ShowAudioButtons(true);
  }
}

void StationMainWindow::StartRecordPlayer() {
  if (!CheckLogin()) return;
  const std::string user(TextOf(app_->Config().global.szUser));
  // The user named admin always passes. Any other user needs the playback right, or nothing
  // happens.
  if (user != "admin" && !app_->Users().HasPlaybackRight(user)) return;
  // The record player of this installation: a player of another folder (or another user's)
  // neither stops nor stands in for this one.
  const std::string path = plat::ProgramFile(plat::LinuxProgramName("NivoPlayer.exe"));
  // A running player started from this program's path means no second one is started.
  if (plat::FindProcessByProgram(path) != 0) return;
  // Reaped when it ends, so a finished player leaves no process of its name behind.
  const pid_t pid = plat::StartProgram(path);
  // A negative pid carries the error number with its sign flipped, which is logged as a text.
  if (pid < 0) LogDebug("record player %s not started: %s \n", path.c_str(), std::strerror(-pid));
}

void StationMainWindow::OpenSettings() {
  if (!app_ || !CheckLogin()) return;
  const std::string user(TextOf(app_->Config().global.szUser));
  // Only kAdminUser or a user with system admin rights opens the settings.
  if (user != kAdminUser && !app_->Users().HasSysAdminRight(user)) return;
  // 800 x 600, centred on the window.
  const QPoint corner = mapToGlobal(QPoint(width() / 2 - 400, height() / 2 - 300));
  // Cleared before the dialog runs, so only a change made inside it sets the flag again.
  app_->Control().videoReinitNeeded = 0;
  StopMotionTracking();
  // Motion tracking is stopped before the dialog. RestorePreviews is the dialog's way to point
  // every preview back at its view or floating window.
  RunSettingsDialog(*app_, QRect(corner, QSize(800, 600)), [this] { RestorePreviews(); }, this, ptz_.get());
  if (skin_ && skin_->m_nSysSkin >= 1) skin_->PlaceNetworkButton();
  update();
}

void StationMainWindow::SnapshotCommand() {
  if (!app_) return LogMissingOnce("snapshot");
  WindowSnapshots windows(*this);
  TakeSnapshot({app_->Capture(), app_->Channels(), app_->Storage(), windows},
               static_cast<std::time_t>(plat::CurrentClock().EpochMs() / 1000));
}

void StationMainWindow::ShowSnapshotViewer(std::unique_ptr<SnapshotImage> image) {
  // When a viewer ends it removes itself from the list and is deleted later, after its own event
  // handling has returned.
  auto *viewer = new CDlgShowImage(this, [this](CDlgShowImage &ended) {
    std::erase(snapshotViewers_, &ended);
    ended.deleteLater();
  });
  viewer->SetImage(std::move(image));
  // Every viewer opens at the same offset from the window's top-left corner, so later ones cover
  // earlier ones.
  const QPoint corner = mapToGlobal(QPoint(kSnapshotViewerOffset, kSnapshotViewerOffset));
  viewer->setGeometry(QRect(corner, QSize(kSnapshotViewerWidth, kSnapshotViewerHeight)));
  viewer->show();
  viewer->raise();
  AddSnapshotViewer(viewer);
}

void StationMainWindow::StreamOutputCommand() {
  StationAlarms *alarms = app_ ? app_->Alarms() : nullptr;
  if (!alarms) return LogMissingOnce("stream output");
  const int channel = app_->Channels().current.load();
  alarms->Slots().SendChannelToOutput(channel);
  // Example: channel 0 is sent to the chat as 1.
  alarms->Chat().SetChatChannel(channel + 1);  // the chat counts channels from 1
}

void StationMainWindow::MotionTrackingCommand() {
  StationAlarms *alarms = app_ ? app_->Alarms() : nullptr;
  if (!alarms) return LogMissingOnce("motion analysis");
  // Tracking draws into the current channel's main view. A channel with no slot in the layout does
  // nothing.
  CVideoView *view = MainViewOf(app_->Channels().current.load());
  if (!view) return;
  const VexoRect rect{0, 0, view->width(), view->height()};
  alarms->Motion().ToggleMotionTracking(view->Handle(), rect);
}

void StationMainWindow::StopMotionTracking() {
  StationAlarms *alarms = app_ ? app_->Alarms() : nullptr;
  if (!alarms) return;
  // Covers only opened channels that have a main view. Each one's tracking is stopped with that
  // view's handle and size.
  for (int c = 0; c < ChannelCount() && c < kSlotCount; ++c) {
    CVideoView *view = MainViewOf(c);
    if (!app_->Channels().Opened(c) || !view) continue;
    const VexoRect rect{0, 0, view->width(), view->height()};
    alarms->Motion().StopMotionTracking(c, view->Handle(), rect);
  }
}

void StationMainWindow::NetworkStatusCommand() {
  if (!app_) return LogMissingOnce("network services");
  const station::netui::NetUiServices services = StationNetUiServices(*app_);
  // Without a central service the command is logged once and does nothing.
  if (!services.central) return LogMissingOnce("network services");
  const bool online = station::netui::RunNetworkStatusCommand(services, this);
  // The caption shows whether the status command reported the station online.
  if (auto *caption = skin_->Caption(1216)) caption->SetText(QString::fromStdString(LoadResString(online ? 753 : 761)));
  if (skin_->m_nSysSkin > 0) skin_->PlaceNetworkButton();
}

void StationMainWindow::RestorePreviews() {
  // Main views first, then each floating channel gets its preview back in its own window.
  RetargetPreviews();
  for (int c = 0; c < ChannelCount() && c < kSlotCount; ++c)
    if (floating_[static_cast<size_t>(c)]) StartFloatingPreview(c);
}

station::ptzui::StationPageContext StationMainWindow::PanelContext() {
  station::ptzui::StationPageContext ctx{app_->Config(), app_->Capture(), app_->Channels()};
  // Panels save the config through this callback. It returns SaveStationConfig's result.
  ctx.save = [this] { return SaveStationConfig(app_->Config()); };
  return ctx;
}

void StationMainWindow::OpenPtzPanel() {
  if (!ptzPanel_) {
    // Placed once, relative to the skin's PTZ anchor. Later opens show it wherever it was left.
    const QPoint at = mapToGlobal(QPoint(skin_->m_ptPtzAnchor.x - 4, skin_->m_ptPtzAnchor.y - 10));
    ptzPanel_ = new station::ptzui::CPtzFormCtl(PanelContext(), *ptz_, at.x(), at.y(), this);
  }
  ptzPanel_->showNormal();
}

void StationMainWindow::OpenPresetForm() {
  if (!presetForm_) {
    // Created once, placed relative to the PTZ anchor, and refreshed on every open.
    presetForm_ = new station::ptzui::CDlgPtzPosForm(PanelContext(), *ptz_, this);
    const QPoint at = mapToGlobal(QPoint(skin_->m_ptPtzAnchor.x - 120, skin_->m_ptPtzAnchor.y - 100));
    presetForm_->m_x = at.x();
    presetForm_->m_y = at.y();
    presetForm_->Place();
  }
  presetForm_->RefreshPresetForm();
  presetForm_->show();
}

void StationMainWindow::OpenColourPanel() {
  if (!colourPanel_) colourPanel_ = new station::ptzui::CVideoSettingCtl(PanelContext(), this);
  colourPanel_->UpdateColorPanelCaption();
  colourPanel_->show();
  // Refreshed after show so it shows the current channel's values.
  colourPanel_->RefreshColorPanel();
}

void StationMainWindow::OnPresetSpin(int delta) {
  int preset = ptz_->Preset();
  // Held between 1 and 255: 1 stepped down stays 1 and 255 stepped up stays 255.
  preset = delta == -1 ? std::max(1, preset - 1) : std::min(255, preset + 1);
  ptz_->SetPreset(preset);
  if (auto *edit = skin_->PresetEdit()) {
    char text[128];
    // The preset label resource followed by the number, at least two digits: preset 7 gives
    // "<label> 07".
    std::snprintf(text, sizeof text, "%s %02d", LoadResString(522).c_str(), preset);
    edit->setText(QString::fromStdString(text));
  }
}

void StationMainWindow::TvOutputCommand(int command) {
  GlobalConfig &global = app_->Config().global;
  switch (command) {
    case kMenuTvRotation: global.bOutputRotation = global.bOutputRotation ? 0 : 1; break;
    case kMenuTvCurrent: app_->SetOutputChannel(app_->Channels().current.load()); break;
    case kMenuTvUp: app_->MoveOutputChannel(-1); break;
    case kMenuTvNext: app_->MoveOutputChannel(1); break;
    // Commands that are not TV commands return before anything is saved.
    default: return;
  }
  SaveStationConfig(app_->Config());
}

void StationMainWindow::QualityCommand(int command) {
  const int c = app_->Channels().current.load();
  if (c < 0 || c >= kSlotCount) return;
  ChannelConfig &channel = app_->Config().channels[static_cast<size_t>(c)];
  const int handle = app_->Channels().Handle(c);
  const StationCaptureApi &capture = app_->Capture();
  if (command == kMenuDeinterlace) {
    // The flag is flipped and saved before the board is told, so the config changes even when the
    // channel has no handle.
    channel.bDeinterlace = channel.bDeinterlace ? 0 : 1;
    SaveStationConfig(app_->Config());
    // The record file's pictures change with the mode: the recording goes on in a new file.
    const bool recording = app_->Rec().Recording(c);
    // A channel that was recording is stopped before the switch and started again after it.
    if (recording) app_->Rec().StopChannelRecord(c);
    if (handle != -1) CallExport(capture.Set_DeInterlace_Enable, handle, channel.bDeinterlace);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the board settles
    if (recording) app_->Rec().StartChannelRecord(c);
    return;
  }
  // Example: 32850 gives level 0, 32851 gives 1 and 32852 gives 2.
  channel.nQualityLevel = command - kMenuQualityNormal;
  if (handle != -1) CallExport(capture.Set_Video_Quality_Level, handle, channel.nQualityLevel);
  SaveStationConfig(app_->Config());
}

// ---- Floating channel windows ------------------------------------------------------------------------

CVideoView *StationMainWindow::MainViewOf(int channel) const {
  // Without a layout, or for a channel with no slot, this returns null.
  const int slot = layout_ ? layout_->SlotOf(channel) : -1;
  return slot >= 0 && slot < kSlotCount ? views_[static_cast<size_t>(slot)] : nullptr;
}

CShowFrameVideo *StationMainWindow::FloatWindowOf(int channel) const {
  // Finds the first floating window made for the channel, shown or hidden; null when none was
  // made.
  for (CShowFrameVideo *w : floatWindows_)
    if (w->m_nChannel == channel) return w;
  return nullptr;
}

void StationMainWindow::StartFloatingPreview(CShowFrameVideo &window, int c) {
  if (c < 0 || c >= kSlotCount) return;
  CVideoView *floatView = window.View();
  // The floating view is silent and shows video. The main view stops showing video, and is
  // repainted, so the two never both claim the picture.
  floatView->m_bSilent = 1;
  floatView->m_bShowsVideo = 1;
  if (CVideoView *view = MainViewOf(c)) {
    view->m_bShowsVideo = 0;
    view->m_bActive = 0;
    view->update();
  }
  // The preview rectangle leaves a one-pixel edge around the picture in the floating view.
  const VexoRect rect{1, 1, floatView->width() - 1, floatView->height() - 1};
  const int handle = app_ ? app_->Channels().Handle(c) : -1;
  // With no capture handle, the view flags still change but no preview is started.
  if (handle == -1) return;
  CallExport(app_->Capture().StartVideoPreview, handle, floatView->Handle(), &rect, 0, 0, 0);
  CallExport(app_->Capture().UpdateVideoPreview);
}

void StationMainWindow::StopFloatingPreview(int c, CShowFrameVideo &window) {
  if (c < 0 || c >= kSlotCount) return;
  // The flag is cleared first, so RetargetPreviews treats the channel as a main-view channel
  // again.
  floating_[static_cast<size_t>(c)] = false;
  window.View()->m_bShowsVideo = 0;
  CVideoView *view = MainViewOf(c);
  // A channel with no slot in the current layout gets no preview until the next layout.
  if (!view) return;
  view->m_bShowsVideo = 1;
  view->m_bActive = 1;
  view->update();
  const VexoRect rect{0, 0, view->width(), view->height()};
  const int handle = app_ ? app_->Channels().Handle(c) : -1;
  if (handle == -1) return;
  CallExport(app_->Capture().StartVideoPreview, handle, view->Handle(), &rect, 0, 0, 0);
  CallExport(app_->Capture().UpdateVideoPreview);
}

void StationMainWindow::FloatChannel(int c) {
  if (c < 0 || c >= kSlotCount) return;
  // An existing window is reused: its preview is started again and it is brought back and raised.
  if (CShowFrameVideo *window = FloatWindowOf(c)) {
    StartFloatingPreview(*window, c);
    window->showNormal();
    window->raise();
    floating_[static_cast<size_t>(c)] = true;
    update();
    return;
  }
  auto *window = new CShowFrameVideo(
      this, [this](CShowFrameVideo &w) { if (floating_[static_cast<size_t>(w.m_nChannel)]) StartFloatingPreview(w, w.m_nChannel); },
      [this](CShowFrameVideo &w) { StopFloatingPreview(w.m_nChannel, w); });
  window->m_nChannel = c;
  floating_[static_cast<size_t>(c)] = true;
  const QPoint corner = mapToGlobal(QPoint(0, 0));
  const int n = m_nFloatWindowsCreated;
  // New windows cascade by how many were ever created: the third window (n = 2) opens 90 pixels
  // right and 70 pixels down from the window's corner.
  window->setGeometry(corner.x() + 20 * n + 50, corner.y() + 10 * n + 50, kFloatWidth, kFloatHeight);
  window->show();
  window->raise();
  StartFloatingPreview(*window, c);
  floatWindows_.push_back(window);
  // The count only grows, so a reused window never moves the next one's position.
  ++m_nFloatWindowsCreated;
  update();
}

void StationMainWindow::FloatAllChannels() {
  // Every channel up to the count is floated, and windows that already exist are reused.
  for (int c = 0; c < ChannelCount(); ++c) FloatChannel(c);
}

void StationMainWindow::CloseFloatingChannel(int c) {
  // Every window of the channel is closed. The windows are hidden and kept for reuse.
  for (CShowFrameVideo *w : floatWindows_)
    if (w->m_nChannel == c) {
      StopFloatingPreview(c, *w);
      w->hide();
    }
}

void StationMainWindow::CloseAllFloating() {
  // Only windows of opened channels are closed. The floating flags of the others are cleared by
  // the callers that follow with fill.
  for (CShowFrameVideo *w : floatWindows_)
    if (app_ && app_->Channels().Opened(w->m_nChannel)) {
      StopFloatingPreview(w->m_nChannel, *w);
      w->hide();
    }
}

// ---- Messages --------------------------------------------------------------------------------------

intptr_t StationMainWindow::OnMessage(const plat::ui::Message &m) {
  // Most messages return 0. The tree right-click, the startup mode and kMessageAnswerOne return 1.
  switch (m.msg) {
    case plat::ui::WM_COMMAND:
      // Only click notifications carry commands. The low word of wParam is the control or menu id.
      if (plat::ui::HighWord(m.wParam) == plat::ui::BN_CLICKED) OnCommand(static_cast<int>(plat::ui::LowWord(m.wParam)));
      return 0;
    case WM_VIEW_CLICK: OnViewClick(static_cast<int>(m.wParam)); return 0;
    case WM_VIEW_DBLCLK: OnViewDoubleClick(static_cast<int>(m.wParam)); return 0;
    case WM_VIEW_MENU: OnViewMenu(static_cast<int>(m.wParam)); return 0;
    case station::ui::WM_TREE_RCLICK: OnTreeMenu(static_cast<int>(m.wParam)); return 1;
    case WM_VIEW_DROP_SELF: FloatChannel(static_cast<int>(m.wParam)); return 0;
    case vexo::controls::WM_CHANNEL_RECORD_TOGGLE: OnChannelRecordToggle(static_cast<int>(m.wParam)); return 0;
    case kMessageAnswerOne: return 1;
    case WM_SHOW_RUNNING:
      // Caption 0 and text 505: the box shows first, then the window comes back and its layout is
      // applied again.
      MessageBox(0, 505, kMbOk);
      ShowAgain();
      ApplyChannelLayout(layout_->splitCount);
      return 0;
    case WM_STATION_STARTUP_MODE: OnStartupMode(); return 1;
    case WM_STATION_VIDEO_STATUS: OnVideoStatus(static_cast<int>(m.wParam), static_cast<int>(m.lParam)); return 0;
    default: return 0;
  }
}

void StationMainWindow::OnCommand(int control) {
  // Split buttons and split menus are matched first, then record commands. Everything else goes to
  // the switch.
  for (const SplitButton &b : kSplitButtons)
    if (b.button == control) return SplitCommand(b.split);
  for (const SplitMenu &menu : kSplitMenus)
    if (menu.command == control) {
      layout_->SetSplit(menu.split);
      return ApplyViews();
    }
  if (IsRecordCommand(control)) return RecordCommand(control);
  switch (control) {
    case kSingleButton: return SingleViewCommand();
    case kLoopButton: return TogglePageRotation();
    case id::kFullScreen:
    case kMenuFullScreen:
      if (CheckLogin()) ToggleFullScreen();
      return;
    case id::kMaximise: return skin_->OnMaximize();
    case id::kPageUp: return skin_->OnPageUp();
    case id::kPageDown: return skin_->OnPageDown();
    case id::kExit:
    case id::kClose:
    case kMenuExit:
      if (app_) app_->ExitStation();
      return;
    case id::kMinimise:
      if (CheckLogin()) HideToTray();
      return;
    case id::kAudioOn: return SetAudioPreview(true);
    case id::kAudioOff: return SetAudioPreview(false);
    case id::kScreenLayout:
      if (CheckLogin()) OpenMenu(PictureMenu());
      return;
    case kMenuRotationOn:
    case kMenuRotationOff: return TogglePageRotation();
    case id::kRecordPlayer: return StartRecordPlayer();
    case id::kLog:
      if (CheckLogin()) OpenLogViewer();
      return;
    case id::kLock: return LockCommand();
    case id::kHelp:
      // The user guide in the desktop's browser; no login needed. Where it cannot be shown, a box
      // names the guide's file.
      plat::ui::OpenUserGuide(this, HelpFilePath(plat::ProgramFolder(), app_->UiLanguageIndex()),
                              windowTitle().toStdString());
      return;
    case kMenuSettings:
    case id::kSettings: return OpenSettings();
    case kMenuOpen:
      ShowAgain();
      return ApplyChannelLayout(layout_->splitCount);
    case kMenuTvRotation:
    case kMenuTvCurrent:
    case kMenuTvUp:
    case kMenuTvNext: return TvOutputCommand(control);
    case kMenuDeinterlace:
    case kMenuQualityNormal:
    case kMenuQualityMiddle:
    case kMenuQualityHigh: return QualityCommand(control);
    case kMenuFloatCurrent: return FloatChannel(app_->Channels().current.load());
    case kMenuStreamOutput: return StreamOutputCommand();
    case id::kSnapshot: return SnapshotCommand();
    case kMenuMotionTracking: return MotionTrackingCommand();
    // Both use the tree's context channel kept in the config. -1 means none was chosen.
    case kMenuTreeFloat:
    case kMenuTreeClose: {
      const int c = app_->Config().global.nTreeContextChannel;
      if (c == -1) return;
      return control == kMenuTreeFloat ? FloatChannel(c) : CloseFloatingChannel(c);
    }
    case kMenuTreeFloatAll:
    case kMenuFloatAll: return FloatAllChannels();
    case kMenuTreeCloseAll: return CloseAllFloating();
    case id::kNetworkStatus:
      if (CheckLogin()) NetworkStatusCommand();
      return;
    case id::kCameraLight:
    case id::kCameraMotor:
    // These buttons only ask for a login and do nothing more here.
    case id::kPtzSettings: CheckLogin(); return;
    case id::kPtzPanel:
      if (CheckLogin()) OpenPtzPanel();
      return;
    case id::kPtzPresetForm:
      if (CheckLogin()) OpenPresetForm();
      return;
    case kColourButton:
    case kMenuColour:
      if (CheckLogin()) OpenColourPanel();
      return;
    // These two ids are silently ignored: they neither act nor log.
    case 1013:
    case 1052: return;
    // Every other id is logged once, under its own number.
    default: LogMissingOnce("main window command " + std::to_string(control)); return;
  }
}

void StationMainWindow::OnStartupMode() {
  // Mode 1 hides to the tray and mode 2 enters full screen, each after a login. Any other mode
  // shows the normal window.
  switch (app_->Config().global.nStartupMode) {
    case 1:
      if (CheckLogin()) HideToTray();
      break;
    case 2:
      if (CheckLogin()) ToggleFullScreen();
      break;
    default: break;
  }
}

void StationMainWindow::VideoStatusCallback(int channel, int videoLost, void *user) {
  // Runs on the capture library's thread. It only touches atomics and posts a message; the
  // window's widgets are never touched here.
  if (!user || channel < 0 || channel >= kSlotCount) return;
  auto *window = static_cast<StationMainWindow *>(user);
  const auto c = static_cast<size_t>(channel);
  const int lost = videoLost ? 1 : 0;
  window->reportedLost_[c] = lost;
  // exchange posts only when the value changes, so a repeated report of the same state posts
  // nothing. reportedLost_ still records every report for the clock tick.
  if (window->postedLost_[c].exchange(lost) != lost)
    plat::ui::PostMessage(window->Handle(), WM_STATION_VIDEO_STATUS, static_cast<uintptr_t>(channel), lost);
}

void StationMainWindow::ApplyReportedVideoStatus() {
  for (int k = 0; k < kSlotCount; ++k) {
    // Slots still at -1 have had no report and are skipped.
    const int lost = reportedLost_[static_cast<size_t>(k)].load();
    if (lost >= 0) OnVideoStatus(k, lost);
  }
}

void StationMainWindow::OnVideoStatus(int channel, int lost) {
  if (channel < 0 || channel >= kSlotCount || !skin_ || !app_) return;
  // Indicator state 0 means video lost, 2 means video present and recording, and 1 means video
  // present without recording.
  ShowIndicatorState(channel, lost ? 0 : (app_->Rec().Recording(channel) ? 2 : 1));
  // The alarm side is told about every status, with a flag for the V1 skin.
  if (app_->Alarms()) app_->Alarms()->Alarm().ReportVideoStatus(channel, lost != 0, Variant() == SkinVariant::V1);
}

// ---- Painting and closing ----------------------------------------------------------------------------

void StationMainWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The whole window is filled with the background. Views and controls paint over it.
  p.fillRect(rect(), kBackground);
}

bool StationMainWindow::eventFilter(QObject *watched, QEvent *event) {
  const auto type = event->type();
  // Only left-button presses and releases count, and only once the PTZ control and the app exist.
  // Every event is still passed on to the base filter, so buttons keep working normally.
  if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !ptz_ || !app_ ||
      static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
    return QWidget::eventFilter(watched, event);
  const int c = app_->Channels().current.load();
  if (c < 0 || c >= kSlotCount) return QWidget::eventFilter(watched, event);
  const ChannelConfig &channel = app_->Config().channels[static_cast<size_t>(c)];
  // Channels without PTZ control ignore the pad, including its releases.
  if (channel.bPtzControl) {
    station::CPtzControl &ptz = *ptz_;
    if (type == QEvent::MouseButtonRelease) {
      // A release stops the camera only while it is moving. Releasing a focus, zoom or preset
      // button sends nothing else.
      if (ptz.Moving()) ptz.PtzStop(c);
    } else {
      using station::ptzui::PtzKey;
      // Matches the pressed button by its control id: four direction keys, then focus, zoom, iris
      // and the preset actions.
      switch (plat::ui::ControlId(static_cast<QWidget *>(watched))) {
        case 1038: station::ptzui::SendPtzKey(ptz, c, channel, PtzKey::Up); break;
        case 1041: station::ptzui::SendPtzKey(ptz, c, channel, PtzKey::Down); break;
        case 1039: station::ptzui::SendPtzKey(ptz, c, channel, PtzKey::Left); break;
        case 1040: station::ptzui::SendPtzKey(ptz, c, channel, PtzKey::Right); break;
        case 1029: ptz.PtzFocusFar(c); break;
        case 1032: ptz.PtzFocusNear(c); break;
        case 1030: ptz.PtzZoomIn(c); break;
        case 1033: ptz.PtzZoomOut(c); break;
        case 1031: ptz.PtzIrisOpen(c); break;
        case 1034: ptz.PtzIrisClose(c); break;
        case 1035: ptz.PtzSetPreset(c); break;
        case 1036: ptz.PtzClearPreset(c); break;
        case 1037: ptz.PtzGotoPreset(c); break;
        default: break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void StationMainWindow::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape leaves full screen first and then falls through, so it is swallowed like the other
      // keys.
      if (layout_ && layout_->fullScreenMode) ToggleFullScreen();
      [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: event->accept(); return;  // swallowed: no button is pressed by them
    // Other keys go to the base handler.
    default: QWidget::keyPressEvent(event);
  }
}

void StationMainWindow::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Reacts only to activation changes, and only while an app is attached and the run has not
  // ended.
  if (event->type() != QEvent::ActivationChange || !app_ || runEnded_) return;
  // Always on top when the option says so; otherwise on top while active and behind every other
  // window once another is activated.
  const bool onTop = app_->Config().global.bTopMost != 0 || isActiveWindow();
  // The flag is set on the native window. setWindowFlags would hide the widget and recreate it.
  if (QWindow *handle = windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
  if (onTop) raise();
  else lower();
}

void StationMainWindow::closeEvent(QCloseEvent *event) {
  // The close box and Alt+F4 do nothing: only the exit command ends the station.
  if (runEnded_) event->accept();
  else event->ignore();
}

}  // namespace station::app
