/*
 * Builds the record player's frameless main window and routes everything that happens in it. The
 * constructor makes the 36 panes, the skin's zero-sized placeholder controls, the time bar, the
 * calendar, the record list and the channel filter, and then the four parts; the parts need the
 * playback library to be loaded already. InitDialog then sizes the window, lays it out and queues
 * today's date. Panes, the timer, the time bar and the window itself post messages that reach
 * OnMessage through port_: button clicks go to OnCommand and the rest go to the window's handlers
 * or to a part, and OnMessage frees any heap object carried in wParam. The frames around the panes
 * are kept in frames_ and painted both by the window and by the background panel that lies over
 * it.
 */
#include "player_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/controls/bit_slider.h"
#include "platform/debug_output.h"
#include "skin_controls.h"
#include "platform/system.h"
#include "platform/ui/resources.h"
#include "platform/video_target.h"
#include "recplayer/widgets/player_strings.h"
#include "recplayer/widgets/record_copy.h"
#include "recplayer/widgets/record_file_list.h"
#include "station/app/idle_picture.h"
#include "station/core/station_helpers.h"

namespace recplayer::ui {

// vsnprintf cuts a longer line to 1023 characters and still ends it with a null, so the debug
// output always gets a terminated string.
void LogPlayer(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  plat::DebugOutput(line);
}

namespace {

// The number that the second timer's callback posts; OnMessage runs the playback tick only when
// wParam is also kSecondTimerId.
constexpr uint32_t WM_TIMER = 0x0113;
const QColor kBackground(41, 45, 53);
// The frame of the current pane; every other recorded frame is drawn in kNormalFrame.
const QColor kSelectionFrame(0, 255, 0);
const QColor kNormalFrame(19, 24, 20);

// The buttons of the dialog, with their template texts (the skin gives them their bitmaps).
struct ButtonTemplate {
  int id;
  const char *text;
};
// CreateControls turns each entry into a SkinButton with this id and text, at zero size until the
// skin places it.
constexpr ButtonTemplate kButtons[] = {
    {id::kExit, "Exit"}, {id::kSplit4, "4"}, {id::kSplit9, "9"}, {id::kSplit16, "16"}, {id::kSplit36, "36"},
    {id::kPlay, "播放"}, {id::kClose, "关闭"}, {id::kSlow, "慢放"}, {id::kBack, "倒退"}, {id::kPause, "暂停"},
    {id::kStep, "帧播"}, {id::kFast, "快放"}, {id::kOpenFile, "文件播放"}, {id::kPlayAll, "同时播放"},
    {id::kStopAll, "同时关闭"}, {id::kFullScreen, "全屏"}, {id::kMinimise, "Min"}, {id::kYearBack, "<<"},
    {id::kMonthBack, "<<"}, {id::kYearForward, ">>"}, {id::kMonthForward, ">>"}, {id::kHelp, "help"},
    {id::kSnapshot, "抓图"}, {id::kCut, "剪切"}, {id::kCutToEnd, "剪切到末"}, {id::kAudioOn, "Audio ON"},
    {id::kAudioOff, "Audio OFF"}, {id::kFileList, "文件列表"}, {id::kTimeList, "时间列表"}, {id::kSaveAs, "另存为"},
    {id::kSelectAll, "全选"}, {id::kDateSelect, "日期选择"}, {id::kSearch, "搜索"},
};
// Read by offset from id::kFirstLabel: CreateControls takes entries 0 to kLastLabel - kFirstLabel,
// which is 16 texts for ids 1081 to 1096, so the array must hold at least 16.
constexpr const char *kLabelTexts[] = {"OPENFILE", "PLAY",  "STOP",     "FAST",    "SLOW",      "STEP",
                                       "BACK",     "CAPTURE", "CUT",    "CUTEND",  "ALLPLAY",   "ALLSTOP",
                                       "AUDIO",    "FILS LIST", "Time list", "save as"};
// The buttons that synchronized playback may start, enabled and disabled together.
constexpr int kSyncButtons[] = {id::kPause, id::kStep, id::kSlow, id::kBack, id::kPlay, id::kFast};
// What full screen hides and leaving it shows again, beside the buttons and labels by mode.
constexpr int kChromeAlways[] = {
    1006, 1010, 1011, 1007, 1008, 1012, 1013, id::kSplit4, id::kSplit9, id::kSplit16, id::kSplit36, id::kBack,
    id::kOpenFile, id::kStep, id::kFast, id::kPause, id::kSlow, id::kPlayAll, id::kStopAll, id::kCutToEnd, id::kCut,
    id::kSnapshot, id::kFullScreen, id::kFileList, id::kTimeList, id::kSaveAs, id::kDateSelect, id::kSearch,
    id::kSelectAll, id::kExit, id::kMinimise, id::kHelp, id::kChannelFilter, id::kVolume, id::kDateCaption,
    id::kCurrentPaneCaption, id::kPlayedCaption, id::kFileTimeCaption, id::kSpeedCaption, 1094, 1095, 1096};

// The frames_ key is the rectangle's four edges, so panes with the same rectangle share one frame
// entry and the later highlight state wins.
std::tuple<int, int, int, int> Key(const plat::Rect &r) { return {r.left, r.top, r.right, r.bottom}; }

void MovePane(QWidget *pane, const plat::Rect &r) { pane->setGeometry(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

CRecordList::CRecordList(QWidget *parent, std::function<void()> onDoubleClick)
    : vexo::controls::CComboListCtrl(parent, id::kRecordList), onDoubleClick_(std::move(onDoubleClick)) {}

// The event is accepted and not forwarded to the base class, so the callback is the only reaction;
// with an empty callback a double click does nothing.
void CRecordList::mouseDoubleClickEvent(QMouseEvent *event) {
  event->accept();
  if (onDoubleClick_) onDoubleClick_();
}

// Messages posted to the window reach OnMessage through port_.
CVideoPlayerDlg::CVideoPlayerDlg(PlayerWindowOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })) {
  setWindowTitle("nivoplayer");
  library_.Load(options_.libraryPath);
  // CreateControls must run before LoadIdlePicture, which hands the picture to every entry of
  // panes_.
  CreateControls();
  LoadIdlePicture();
  // The playback part's reverse-step timer calls the library: the part is made after the load.
  parts_.playback = MakePlaybackPart(*this);
  parts_.menus = MakeMenusPart(*this);
  parts_.skin = MakeSkinPart(*this);
  parts_.search = MakeSearchPart(*this);
  // The application-wide filter lets eventFilter see the key presses of every child; the
  // destructor removes it first.
  qApp->installEventFilter(this);
}

CVideoPlayerDlg::~CVideoPlayerDlg() {
  qApp->removeEventFilter(this);
  // Messages still queued carry heap objects the window owns: they are freed, not handled.
  closing_ = true;
  QCoreApplication::sendPostedEvents(port_);
  // Once the timer is killed, no more ticks get posted.
  if (secondTimer_) plat::TimeKillEvent(secondTimer_);
  secondTimer_ = 0;
  parts_.playback.reset();  // its reverse-step timer ends before the library goes
  // Each port is stopped and closed while the library is still loaded, since Unload follows.
  for (int k = 0; k < kPaneCount; ++k) {
    library_.Play_Stop(k);
    panes_[static_cast<size_t>(k)]->hasVideo = 0;
    library_.Play_CloseFile(k);
  }
  library_.Unload();  // Play_RealeseDDraw, then the library goes
  // The panes stop pointing at idleImage_ before it is emptied, because they paint it when they
  // have no file.
  for (CVideoView *pane : panes_) pane->SetIdlePicture(nullptr);
  idleImage_ = QImage();
  // The day's query uses the store and the buckets: it ends before they go.
  timeBar_->WaitTimeBarQuery();
  delete timeBar_;  // both use the store, which goes before the window's children
  delete calendar_;
  timeBar_ = nullptr;
  calendar_ = nullptr;
  buckets_.ClearHourBuckets();
  // The remaining parts keep references to the window and are destroyed here while it still
  // exists; the playback part went earlier.
  parts_ = PlayerParts{};
}

// Only non-null members replace a part; a null member keeps the window's current one, and a
// replaced part is destroyed at once.
void CVideoPlayerDlg::SetParts(PlayerParts parts) {
  if (parts.playback) parts_.playback = std::move(parts.playback);
  if (parts.menus) parts_.menus = std::move(parts.menus);
  if (parts.skin) parts_.skin = std::move(parts.skin);
  if (parts.search) parts_.search = std::move(parts.search);
}

void CVideoPlayerDlg::CreateControls() {
  // Pane k gets id::kPaneIds[k], so panes_ follows the ascending id order that the pane index
  // uses.
  for (int k = 0; k < kPaneCount; ++k) {
    auto *pane = new CVideoView(this);
    plat::ui::SetControlId(pane, id::kPaneIds[k]);
    panes_[static_cast<size_t>(k)] = pane;
  }
  // The controls the skin places: made with an empty rectangle, as the dialog has them until then.
  for (int panel : id::kTemplatePanels) {
    auto *w = new SkinLabel(this);
    plat::ui::SetControlId(w, panel);
    w->setGeometry(0, 0, 0, 0);
    // The background panel lies under the panes: the pane frames are drawn on it too.
    if (panel == id::kPanelBackground) w->SetOverlay([this, w](QPainter &painter) { PaintFrames(painter, w->pos()); });
  }
  for (const ButtonTemplate &b : kButtons) {
    auto *button = new SkinButton(this, b.id);
    button->setText(QString::fromUtf8(b.text));
    button->setGeometry(0, 0, 0, 0);
  }
  // One label for each id from kFirstLabel to kLastLabel inclusive, with its text taken from
  // kLabelTexts by offset.
  for (int i = 0; i <= id::kLastLabel - id::kFirstLabel; ++i) {
    auto *label = new SkinLabel(QString::fromUtf8(kLabelTexts[i]), this);
    plat::ui::SetControlId(label, id::kFirstLabel + i);
    label->setGeometry(0, 0, 0, 0);
  }
  const std::pair<int, const char *> captions[] = {{id::kDateCaption, "2012-3"},
                                                   {id::kCurrentPaneCaption, "当前窗口"},
                                                   {id::kPlayedCaption, "当前帧"},
                                                   {id::kFileTimeCaption, "总帧"},
                                                   {id::kSpeedCaption, "播放速率:"}};
  for (const auto &[captionId, text] : captions) {
    auto *label = new SkinLabel(QString::fromUtf8(text), this);
    plat::ui::SetControlId(label, captionId);
    label->setGeometry(0, 0, 0, 0);
  }
  // The master volume: every move of the trackbar sets it.
  auto *volume = new vexo::controls::CBitSlider(this, id::kVolume);
  volume->setOrientation(Qt::Horizontal);
  volume->setRange(0, 100);
  volume->setValue(100);
  volume->setGeometry(0, 0, 0, 0);
  volume->CreateThumb();
  volume->LoadTrackBitmaps();  // takes the size of its channel picture
  // The constructor makes parts_.menus only after CreateControls, so the slot is connected after
  // setValue(100): that first value reaches no part, while every later move, by the user or by
  // code, calls VolumeMoved.
  connect(volume, &QSlider::valueChanged, this, [this](int position) { parts_.menus->VolumeMoved(position); });
  auto *slider = new CVideoSliderBar(this);  // the position slider; the skin places it
  slider->setGeometry(0, 0, 0, 0);
  // The time bar in place of static 1060 and the calendar (id 1), both placed by the skin.
  timeBar_ = new CPlayerToolBar(store_, buckets_, this);
  plat::ui::SetControlId(timeBar_, id::kTimeBar);
  timeBar_->SetOwnerWindow(Handle());
  timeBar_->SetBackgroundColour(QColor(16, 29, 63));
  timeBar_->setGeometry(0, 0, 0, 0);
  timeBar_->LayoutTimeBar();
  calendar_ = new CCalendarCtrl(store_, this, this);
  plat::ui::SetControlId(calendar_, 1);
  calendar_->setGeometry(0, 0, 0, 0);
  recordList_ = new CRecordList(this, [this] { OnRecordListDoubleClick(); });
  recordList_->setGeometry(0, 0, 0, 0);
  channelFilter_ = new QComboBox(this);
  plat::ui::SetControlId(channelFilter_, id::kChannelFilter);
  channelFilter_->setGeometry(0, 0, 0, 0);
  // The status captions are hidden in the dialog until the skin shows them.
  for (int caption = id::kCurrentPaneCaption; caption <= id::kSpeedCaption; ++caption) ShowControl(caption, false);
  ShowControl(id::kClose, false);
  ShowControl(id::kAudioOff, false);
}

// The record list's columns (channel, start time, record file, index; none edited in place) and
// the channel filter (all channels, then channels 01 to 36).
void CVideoPlayerDlg::SetUpRecordList() {
  // The column order is channel, start time, file path, index; FillRecordList,
  // OnRecordListDoubleClick and OnSaveAs read cells by these column numbers.
  recordList_->setColumnCount(4);
  recordList_->setHeaderLabels({LoadPlayerString(IDS_LIST_CHANNEL), LoadPlayerString(IDS_LIST_START),
                                LoadPlayerString(IDS_LIST_FILE), LoadPlayerString(IDS_LIST_NUMBER)});
  const int widths[] = {40, 60, 400, 50};
  for (int c = 0; c < 4; ++c) recordList_->setColumnWidth(c, widths[c]);
  // The header in the default GUI font, in which every title fits its column whole.
  recordList_->header()->setFont(plat::ui::DefaultGuiFont());
  recordList_->m_readOnlyColumns = {0, 1, 2, 3};
  recordList_->setRootIsDecorated(false);
  recordList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Signals are blocked while the combo is cleared and refilled, so no index change fires along
  // the way.
  channelFilter_->blockSignals(true);
  channelFilter_->clear();
  channelFilter_->addItem(LoadPlayerString(IDS_ALL_CHANNELS));
  const QString prefix = LoadPlayerString(IDS_CHANNEL_LABEL);
  // Combo index k is channel k, which FillRecordList compares with its 1-based channel; index 0
  // means all channels.
  for (int ch = 1; ch <= kPaneCount; ++ch) channelFilter_->addItem(prefix + QString::asprintf("%02d", ch));
  channelFilter_->setCurrentIndex(0);
  channelFilter_->blockSignals(false);
  connect(channelFilter_, &QComboBox::currentIndexChanged, this, [this](int) { FillRecordList(); });
}

// The idle picture: "bk.dll" in the program folder, else the built-in one, in the format of the
// surface it would be drawn through (YUY2 where the display makes such surfaces), then shown by Qt.
void CVideoPlayerDlg::LoadIdlePicture() {
  const bool yuy2 = plat::CurrentDisplayFacts().yuy2Surfaces;
  const station::app::IdlePicture idle = station::app::LoadIdlePicture(plat::ProgramFolder() + "/", yuy2);
  if (idle.loaded) {
    if (yuy2) {
      idleImage_ = QImage(idle.width, idle.height, QImage::Format_RGB32);
      // YUY2 packs two pixels into four bytes, hence a source stride of width * 2; the output rows
      // use the image's own stride.
      plat::ConvertYuy2(idle.buffer.data(), idle.width * 2, idle.width, idle.height, idleImage_.bits(),
                        static_cast<int>(idleImage_.bytesPerLine()), plat::PixelFormat::kBgrx32);
    } else {
      // A QImage built over an external buffer does not own it; copy() gives idleImage_ its own
      // pixels before idle goes out of scope.
      idleImage_ = QImage(idle.buffer.data(), idle.width, idle.height, idle.width * 4, QImage::Format_RGB32).copy();
    }
  }
  // A null image gives the panes no picture, so without a file they paint black.
  for (CVideoView *pane : panes_) pane->SetIdlePicture(idleImage_.isNull() ? nullptr : &idleImage_);
}

void CVideoPlayerDlg::InitDialog() {
  // The screen size the layouts use; the window covers the screen.
  if (options_.screenWidth > 0 && options_.screenHeight > 0) {
    screenWidth = options_.screenWidth;
    screenHeight = options_.screenHeight;
  } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
    screenWidth = screen->geometry().width();
    screenHeight = screen->geometry().height();
  }
  setGeometry(0, 0, screenWidth, screenHeight);

  if (options_.drives)
    store_.ScanLogicalDrives(*options_.drives);
  else
    store_.ScanLogicalDrives();
  SetUpRecordList();
  // The skin's controls come before the margins, as SkinPart requires, and the grids are computed
  // from the margins before LayoutForMode runs.
  parts_.skin->CreatePlayerControls();
  playing = 0;
  SetLayoutMargins(listMode == 1 ? kTimeListMargin : kFileListMargin);
  ComputeNormalGrids();
  ComputeFullScreenGrids();
  parts_.skin->LayoutForMode(listMode);
  calendar_->ShowCurrentMonth();

  const plat::LocalDateTime now = plat::LocalTime();
  year = now.year;
  month = now.month;
  day = now.day;
  WriteDateCaption();
  // Today at midnight; the time bar's query and the calendar both start from it.
  selectedDay = OleFromParts(year, month, day, 0, 0, 0);
  timeBar_->StartTimeBarQuery(selectedDay);
  timeBar_->RefreshHourCounts();

  // The timer callback only posts WM_TIMER to the window's handle, so the tick itself runs in
  // OnMessage and not inside the callback.
  secondTimer_ = plat::TimeSetEvent(1000, true, [handle = Handle()](plat::TimerId, uintptr_t) {
    plat::ui::PostMessage(handle, WM_TIMER, kSecondTimerId, 0);
  });

  calendar_->SelectDate(selectedDay);
  calendar_->MarkRecordedDays();
  // The date is queued, so OnDatePicked runs from the message loop after InitDialog returns and
  // closes and loads the day there.
  PostDate(selectedDay);

  for (int k = 0; k < kPaneCount; ++k) {
    CVideoView *pane = panes_[static_cast<size_t>(k)];
    pane->setWindowTitle(QString::asprintf("%02d", k + 1));
    pane->show();
    snapshotRequest[static_cast<size_t>(k)] = 0;
  }
  // Kind 3 fills the speed caption for pane 0.
  UpdateStatusCaption(0, 3);
  fullScreen = 0;
  ApplySplit(4);
}

void CVideoPlayerDlg::EndDialog() {
  // ended_ lets Exit and the desktop's close quit the loop only once, whichever comes first and
  // however often.
  if (ended_) return;
  ended_ = true;
  hide();
  QCoreApplication::exit(0);
}

void CVideoPlayerDlg::closeEvent(QCloseEvent *event) {
  // The desktop's close is the Exit button.
  event->accept();
  EndDialog();
}

// ---------------------------------------------------------------------------------------------
// Pane layouts

void CVideoPlayerDlg::SetLayoutMargins(int margin) {
  grids_.SetMargins(screenWidth, screenHeight, margin);
  // Setting the margins resets the selection: pane k again has index k, pane 0 becomes current and
  // nothing stays maximised, so a change of list mode loses the current pane.
  for (int k = 0; k < kPaneCount; ++k) panes_[static_cast<size_t>(k)]->paneIndex = k;
  currentPane = 0;
  maximised = 0;
}

void CVideoPlayerDlg::ComputeNormalGrids() { grids_.ComputeNormal(); }
void CVideoPlayerDlg::ComputeFullScreenGrids() { grids_.ComputeFullScreen(); }

plat::Rect CVideoPlayerDlg::PaneRect(int k) const {
  const std::vector<plat::Rect> &grid = grids_.Grid(splitCount, fullScreen != 0);
  // A negative k, or one past the current grid's size, gives an empty rectangle.
  return k >= 0 && static_cast<size_t>(k) < grid.size() ? grid[static_cast<size_t>(k)] : plat::Rect{};
}

void CVideoPlayerDlg::LayoutPanes(int count) {
  // The grid is chosen by splitCount and fullScreen, while count limits how many panes use it;
  // every other pane is hidden and given zero size.
  const std::vector<plat::Rect> &grid = grids_.Grid(splitCount, fullScreen != 0);
  for (int k = 0; k < kPaneCount; ++k) {
    CVideoView *pane = panes_[static_cast<size_t>(k)];
    if (k < count && static_cast<size_t>(k) < grid.size()) {
      MovePane(pane, grid[static_cast<size_t>(k)]);
      pane->update();
      pane->show();
    } else {
      pane->hide();
      pane->setGeometry(0, 0, 0, 0);
    }
  }
}

void CVideoPlayerDlg::ApplySplit(int count) {
  splitCount = NormaliseSplit(count);
  LayoutPanes(splitCount);
}

void CVideoPlayerDlg::RelayoutPanes(bool full) {
  // When not maximised, this is the split layout for the current screen mode. When maximised,
  // every pane gets zero size and only currentPane is shown, over the whole screen when full is
  // true and over the video area otherwise.
  if (!maximised) {
    ApplySplit(splitCount);
    return;
  }
  for (CVideoView *pane : panes_) pane->setGeometry(0, 0, 0, 0);
  CVideoView *pane = panes_[static_cast<size_t>(currentPane)];
  MovePane(pane, full ? grids_.screen : grids_.videoArea);
  pane->show();
}

void CVideoPlayerDlg::ToggleFullScreen() {
  if (!fullScreen) {
    // The geometry and flags are saved so that leaving full screen can put both back.
    savedGeometry_ = geometry();
    savedFlags_ = windowFlags();
    // In Qt, setWindowFlags hides the widget, hence the show() after the geometry change.
    setWindowFlags(savedFlags_ | Qt::WindowStaysOnTopHint);
    setGeometry(grids_.screen.left, grids_.screen.top, grids_.screen.Width(), grids_.screen.Height());
    show();
    setFocus();
    // fullScreen is set before RelayoutPanes because LayoutPanes picks its grid from it.
    fullScreen = 1;
    ShowChrome(false);
    RelayoutPanes(true);
  } else {
    setWindowFlags(savedFlags_);
    setGeometry(savedGeometry_);
    show();
    fullScreen = 0;
    ShowChrome(true);
    RelayoutPanes(false);
  }
  // Because the area covers the whole window, every recorded frame inside it is dropped, so no
  // frame of the previous layout is painted again.
  InvalidateArea({0, 0, width(), height()});
}

void CVideoPlayerDlg::ShowChrome(bool show) {
  for (int control : kChromeAlways) ShowControl(control, show);
  calendar_->setVisible(show);
  // Play and Close swap on playing, and Audio ON and OFF swap on soundOn; with show false all four
  // are hidden.
  ShowControl(id::kPlay, show && !playing);
  ShowControl(id::kClose, show && playing);
  ShowControl(id::kAudioOn, show && !soundOn);
  ShowControl(id::kAudioOff, show && soundOn);
  // The time list (mode 1) shows the time bar in place of the record list, the position slider and
  // the tool labels, and it hides the logo panel even when show is true.
  if (listMode == 1) {
    timeBar_->setVisible(show);
    ShowControl(id::kRecordList, false);
    ShowControl(id::kPositionSlider, false);
    for (int label = id::kFirstLabel; label <= id::kLastToolLabel; ++label) ShowControl(label, false);
    ShowControl(id::kPanelLogo, false);
  } else {
    ShowControl(id::kRecordList, show);
    ShowControl(id::kPositionSlider, show);
    for (int label = id::kFirstLabel; label <= id::kLastToolLabel; ++label) ShowControl(label, show);
    timeBar_->setVisible(false);
  }
}

void CVideoPlayerDlg::DrawPaneFrame(bool highlight, const plat::Rect &rect) {
  // Only the state is stored here; the repaint covers one pixel beyond each side of rect, where
  // the frame is drawn.
  frames_[Key(rect)] = highlight;
  RepaintUnderPanes(QRect(rect.left - 1, rect.top - 1, rect.Width() + 2, rect.Height() + 2));
}

// The window and the background panel over it (which the frames are drawn on as well).
void CVideoPlayerDlg::RepaintUnderPanes(const QRect &area) {
  update(area);
  // The area is in window coordinates, so it is shifted by the panel's position before the panel
  // repaints it.
  if (QWidget *background = Control(id::kPanelBackground)) background->update(area.translated(-background->pos()));
}

void CVideoPlayerDlg::InvalidateArea(const plat::Rect &rect) {
  // A frame is dropped only when its whole ring, from l - 1 to r and from t - 1 to b, lies in
  // rect, with right and bottom exclusive. With rect {0, 0, 100, 100}, a pane {1, 1, 99, 99} is
  // dropped, and a pane starting at x 0 is kept.
  for (auto it = frames_.begin(); it != frames_.end();) {
    const auto &[l, t, r, b] = it->first;
    const bool inside = l - 1 >= rect.left && t - 1 >= rect.top && r < rect.right && b < rect.bottom;
    it = inside ? frames_.erase(it) : std::next(it);
  }
  RepaintUnderPanes(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CVideoPlayerDlg::OnPaneClick(int pane) {
  if (pane < 0 || pane >= kPaneCount) return;
  // The sound and the frame move first, then the playback part reacts, and then the current-pane
  // caption shows the 1-based channel.
  SelectForSound(pane);
  parts_.playback->PaneSelected(pane);
  UpdateStatusCaption(pane, 0);
}

void CVideoPlayerDlg::SelectForSound(int pane) {
  if (pane < 0 || pane >= kPaneCount) return;
  // The old frame is redrawn plain while currentPane still names it, and the new one is
  // highlighted afterwards; a maximised pane gets no frames.
  if (!maximised) DrawPaneFrame(false, PaneRect(currentPane));
  // With sound on, the sound moves from the old pane to the new one, and the Audio ON and OFF
  // buttons end as they were.
  if (soundOn) {
    library_.Play_StopSound();
    ShowControl(id::kAudioOn, true);
    ShowControl(id::kAudioOff, false);
  }
  currentPane = pane;
  if (soundOn) {
    library_.Play_PlaySound(pane);
    ShowControl(id::kAudioOn, false);
    ShowControl(id::kAudioOff, true);
  }
  if (!maximised) DrawPaneFrame(true, PaneRect(pane));
}

std::string CVideoPlayerDlg::ChooseFile() {
  // When options_.chooseFile is set it replaces the dialog; a cancelled dialog gives an empty
  // path.
  if (options_.chooseFile) return options_.chooseFile();
  return QFileDialog::getOpenFileName(this, QString(), QString(), "mp4,avi (*.mp4 *.avi)").toStdString();
}

void CVideoPlayerDlg::ToggleMaximised() {
  // Maximising shows only currentPane over the video area; restoring goes back to the split
  // layout.
  maximised = !maximised;
  if (maximised) {
    for (CVideoView *pane : panes_) pane->setGeometry(0, 0, 0, 0);
    CVideoView *pane = panes_[static_cast<size_t>(currentPane)];
    MovePane(pane, grids_.videoArea);
    pane->show();
  } else {
    ApplySplit(splitCount);
  }
  // In full screen, ToggleFullScreen lays the panes out again itself, so only the invalidation is
  // left to do here.
  if (fullScreen) {
    ToggleFullScreen();  // the double click also leaves full screen
    InvalidateArea(grids_.screen);
  } else {
    RelayoutPanes(false);
    const plat::Rect &a = grids_.videoArea;
    // Six pixels past the video area take in the frames of the panes at its edge.
    InvalidateArea({a.left - 6, a.top - 6, a.right + 6, a.bottom + 6});
  }
  // This runs after the geometry change, on every maximise and every restore.
  parts_.playback->RestartActivePanes();
}

void CVideoPlayerDlg::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  PaintFrames(painter, QPoint(0, 0));
}

// Each frame in the one-pixel gap around its pane; the pixel past the bottom-right corner stays.
void CVideoPlayerDlg::PaintFrames(QPainter &painter, QPoint origin) {
  painter.save();
  // Translating by -origin maps window coordinates onto the painter's own widget, so the
  // background panel passes its position as origin.
  painter.translate(-origin);
  for (const auto &[key, highlight] : frames_) {
    const auto &[l, t, r, b] = key;
    const QColor colour = highlight ? kSelectionFrame : kNormalFrame;
    // For a pane {10, 10, 50, 30}: rows 9 and 30 run from x 9 to 49, and columns 9 and 50 run from
    // y 9 to 29.
    painter.fillRect(QRect(l - 1, t - 1, r - l + 1, 1), colour);
    painter.fillRect(QRect(r, t - 1, 1, b - t + 1), colour);
    painter.fillRect(QRect(l - 1, t - 1, 1, b - t + 1), colour);
    painter.fillRect(QRect(l - 1, b, r - l + 1, 1), colour);
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Captions and the record list

QString CVideoPlayerDlg::CaptionText(int id) const {
  // Empty when the id names no control, or names one that is not a QLabel.
  auto *label = qobject_cast<QLabel *>(Control(id));
  return label ? label->text() : QString();
}

void CVideoPlayerDlg::UpdateStatusCaption(int pane, int kind) {
  QString text;
  int caption = 0;
  // Kind 0 is the current pane, 1 its played time, 2 the file's time and 3 the speed from the
  // playback part; any other kind changes nothing.
  switch (kind) {
    case 0:
      caption = id::kCurrentPaneCaption;
      text = QString::fromUtf8("当前窗口：第%1通道").arg(pane + 1);
      break;
    case 1:
      caption = id::kPlayedCaption;
      text = QString::fromUtf8("当前帧：%1").arg(static_cast<int>(library_.Play_GetPlayedTime(pane)));
      break;
    case 2:
      caption = id::kFileTimeCaption;
      text = QString::fromUtf8("总帧数：%1").arg(static_cast<int>(library_.Play_GetFileTime(pane)));
      break;
    case 3:
      caption = id::kSpeedCaption;
      text = QString::fromStdString(parts_.playback->SpeedText(pane));
      break;
    default: return;
  }
  auto *label = qobject_cast<QLabel *>(Control(caption));
  // setText runs only when the text differs, so an unchanged caption is not set again.
  if (label && label->text() != text) label->setText(text);
}

void CVideoPlayerDlg::WriteDateCaption() {
  // The month is unpadded and the day is padded to two digits; after an invalid pick all three are
  // -1 and the caption reads -1--1--1.
  if (auto *label = qobject_cast<QLabel *>(Control(id::kDateCaption)))
    label->setText(QString::asprintf("%d-%d-%02d", year, month, day));
}

void CVideoPlayerDlg::FillRecordList() {
  recordList_->clear();
  const int filter = channelFilter_->currentIndex();
  // The rows are made under the buckets' lock (the query thread may refill them meanwhile).
  buckets_.Read([&](const HourBuckets &buckets) {
    for (int channel = 1; channel <= kPaneCount; ++channel) {
      // A filter index above 0 keeps only its own channel.
      if (filter > 0 && filter != channel) continue;
      for (int hour = 0; hour < kHoursPerDay; ++hour) {
        const HourBucket &bucket = buckets.At(channel - 1, hour);
        for (size_t j = 0; j < bucket.size(); ++j) {
          // Empty slots are skipped but j still counts them, so the index column holds the slot in
          // the bucket, which a double click posts back as entry.
          if (!bucket[j]) continue;
          plat::LocalDateTime start;
          // The time cell stays empty when the start does not convert to local time.
          const QString time = OleToLocal(bucket[j]->start, start)
                                   ? QString::asprintf("%02d:%02d:%02d", start.hour, start.minute, start.second)
                                   : QString();
          new QTreeWidgetItem(recordList_, {QString::number(channel), time, QString::fromStdString(bucket[j]->path),
                                            QString::number(static_cast<int>(j))});
        }
      }
    }
    return 0;
  });
}

void CVideoPlayerDlg::OnRecordListDoubleClick() {
  // Only the first selected row, in list order, is played.
  int first = -1;
  for (int row = 0; row < recordList_->topLevelItemCount(); ++row) {
    if (recordList_->topLevelItem(row)->isSelected()) {
      first = row;
      break;
    }
  }
  if (first < 0) return;
  auto *ref = new RecordRef;
  // The channel column is 1-based; RecordRef takes it 0-based.
  ref->channel = recordList_->CellText(first, 0).toInt() - 1;
  plat::LocalDateTime time;
  const OleDateTime start = OleParseDateTime(recordList_->CellText(first, 1).toStdString());
  // hour is -1 when the time cell does not parse to a convertible date and time, such as an empty
  // cell.
  ref->hour = OleToLocal(start, time) ? time.hour : -1;
  ref->entry = recordList_->CellText(first, 3).toInt();
  // The channel is copied before the post, since a posted ref belongs to the receiver; if the post
  // fails the ref is freed here.
  const int channel = ref->channel;
  if (!plat::ui::PostMessage(Handle(), WM_PLAYER_PLAY_ENTRY, reinterpret_cast<uintptr_t>(ref), 0)) {
    delete ref;
    return;
  }
  // The row's pane becomes the current one, as the file list dialog makes it: Stop, the slider,
  // the captions and the seeks then reach the record it plays.
  SelectPane(channel);
}

void CVideoPlayerDlg::OnSaveAs() {
  const std::string folder = options_.chooseFolder
                                 ? options_.chooseFolder()
                                 : QFileDialog::getExistingDirectory(this, QString()).toStdString();
  // An empty folder means the choice was cancelled, and nothing is copied.
  if (folder.empty()) return;
  std::vector<std::string> sources;
  for (int row = 0; row < recordList_->topLevelItemCount(); ++row)
    if (recordList_->topLevelItem(row)->isSelected()) sources.push_back(recordList_->CellText(row, 2).toStdString());
  CopyRecordFiles(store_, sources, folder, [this](const std::string &name) { return AskReplaceRecordFile(this, name); });
}

void CVideoPlayerDlg::OnSelectAll() {
  recordList_->setFocus();
  recordList_->selectAll();
}

// ---------------------------------------------------------------------------------------------
// A pane's file

bool CVideoPlayerDlg::OpenRecordInPane(int pane, const std::string &path) {
  if (pane < 0 || pane >= kPaneCount) return false;
  CVideoView *view = panes_[static_cast<size_t>(pane)];
  // Whatever the port held is stopped and closed first; the pane index and the port number are the
  // same.
  library_.Play_Stop(pane);
  library_.Play_CloseFile(pane);
  if (!library_.Play_OpenFile(pane, path.c_str())) {
    // On failure the pane goes back to its idle picture.
    view->hasVideo = 0;
    view->update();
    return false;
  }
  library_.Play_SetFileRefCallBack(pane, nullptr, reinterpret_cast<intptr_t>(this));
  library_.Play_SetDecCallBack(pane, parts_.menus->DecodeCallback());
  library_.Play_SetDisplayCallBack(pane, nullptr);
  // The end of the file comes back as WM_PLAYER_FILE_END, with the port in wParam.
  library_.Play_SetBackFastEndMsg(pane, Handle(), WM_PLAYER_FILE_END);
  // hasVideo is set before Play_Play, so from the first presented picture paintEvent leaves the
  // pane to the library.
  view->hasVideo = 1;
  library_.Play_Play(pane, view->Handle());
  library_.Play_SetSearchIndex(pane);
  library_.Play_SetPlayedTime(pane, 0);
  if (soundOn) library_.Play_PlaySound(pane);
  view->update();
  return true;
}

void CVideoPlayerDlg::ClosePane(int pane) {
  if (pane < 0 || pane >= kPaneCount) return;
  // The same order as the destructor: stop, clear hasVideo, close, then repaint so the idle
  // picture shows.
  library_.Play_Stop(pane);
  panes_[static_cast<size_t>(pane)]->hasVideo = 0;
  library_.Play_CloseFile(pane);
  panes_[static_cast<size_t>(pane)]->update();
}

// ---------------------------------------------------------------------------------------------
// Messages and commands

void CVideoPlayerDlg::PostDate(const OleDateTime &date) {
  // The receiver frees the posted copy; when the post fails it is freed here.
  auto *posted = new OleDateTime(date);
  if (!plat::ui::PostMessage(Handle(), WM_PLAYER_DATE_PICKED, reinterpret_cast<uintptr_t>(posted),
                             reinterpret_cast<intptr_t>(Handle())))
    delete posted;
}

intptr_t CVideoPlayerDlg::OnMessage(const plat::ui::Message &m) {
  if (closing_) {
    if (m.msg == WM_PLAYER_DATE_PICKED) delete reinterpret_cast<OleDateTime *>(m.wParam);
    if (m.msg == WM_PLAYER_PLAY_ENTRY) delete reinterpret_cast<RecordRef *>(m.wParam);
    return 0;
  }
  switch (m.msg) {
    case plat::ui::WM_COMMAND:
      // Only BN_CLICKED notifications act; the low word of wParam is the control id.
      if (plat::ui::HighWord(m.wParam) == plat::ui::BN_CLICKED) OnCommand(static_cast<int>(plat::ui::LowWord(m.wParam)));
      return 0;
    case WM_TIMER:
      if (m.wParam == kSecondTimerId) parts_.playback->SecondTick();
      return 0;
    case WM_VIEW_CLICK:
      // wParam is unsigned, so this one comparison rejects both negative and too-large panes.
      if (m.wParam < kPaneCount) OnPaneClick(static_cast<int>(m.wParam));
      return 0;
    case WM_VIEW_DBLCLK:
      // The double click maximises currentPane, not the pane in wParam: its first press already
      // posted WM_VIEW_CLICK, which made that pane current.
      if (m.wParam < kPaneCount) ToggleMaximised();
      return 0;
    case WM_PLAYER_DATE_PICKED: {
      // The unique_ptr takes the posted object, so it is freed whether or not it is handled.
      std::unique_ptr<OleDateTime> date(reinterpret_cast<OleDateTime *>(m.wParam));
      if (date) OnDatePicked(*date);
      return 0;
    }
    case WM_PLAYER_DAY_RESET: OnDayReset(); return 0;
    case WM_PLAYER_PANE_MENU:
      if (m.wParam < kPaneCount) parts_.menus->PaneMenu(static_cast<int>(m.wParam));
      return 0;
    case WM_PLAYER_SYNC_ENABLE: OnSyncEnable(m.wParam != 0); return 0;
    case WM_PLAYER_PLAY_ENTRY: {
      std::unique_ptr<RecordRef> ref(reinterpret_cast<RecordRef *>(m.wParam));
      if (ref) parts_.playback->PlayEntry(*ref);
      return 0;
    }
    case WM_PLAYER_FILE_END: parts_.playback->FileEnd(static_cast<int>(m.wParam)); return 0;
    case WM_PLAYER_RESTART_AT_CURSOR: parts_.playback->RestartAtCursor(); return 0;
    case WM_PLAYER_LIST_MENU: parts_.menus->ListMenu(); return 0;
    case WM_PLAYER_DAY_LOADED: FillRecordList(); return 0;
    case WM_PLAYER_SEEK_PERCENT: parts_.playback->SeekPercent(static_cast<int>(m.wParam)); return 0;
    case WM_PLAYER_SNAPSHOT_READY: parts_.menus->SnapshotReady(static_cast<int>(m.wParam)); return 0;
    default: return 0;
  }
}

void CVideoPlayerDlg::OnCommand(int id) {
  switch (id) {
    case id::kExit: EndDialog(); return;
    case id::kMinimise: showMinimized(); return;
    case id::kYearBack:
    case id::kMonthBack:
    case id::kYearForward:
    case id::kMonthForward: OnMonthYear(id); return;
    case id::kFileList: OnListMode(0); return;
    case id::kTimeList: OnListMode(1); return;
    case id::kSaveAs: OnSaveAs(); return;
    case id::kDateSelect: OnDateSelect(); return;
    case id::kSearch: OnSearch(); return;
    case id::kSelectAll: OnSelectAll(); return;
    case id::kSplit4:
    case id::kSplit9:
    case id::kSplit16:
    case id::kSplit36: {
      // The split buttons keep a maximised pane maximised until the next double click.
      splitCount = id == id::kSplit4 ? 4 : id == id::kSplit9 ? 9 : id == id::kSplit16 ? 16 : 36;
      LayoutPanes(splitCount);
      // Drops the frames recorded inside the video area, so the old split's frames are not painted
      // again.
      InvalidateArea(grids_.videoArea);
      return;
    }
    case id::kFullScreen: ToggleFullScreen(); return;
    default:
      // The playback part sees the id first; the menus part gets it only when playback returns
      // false.
      if (!parts_.playback->Command(id)) parts_.menus->Command(id);
      return;
  }
}

void CVideoPlayerDlg::OnDatePicked(const OleDateTime &date) {
  plat::LocalDateTime parts;
  const bool valid = OleToLocal(date, parts);
  // The open day is closed before the new day's query starts.
  parts_.playback->CloseDay();
  // A date that does not convert leaves selectedDay as {0.0, false} and sets year, month and day
  // to -1.
  selectedDay = valid ? OleFromParts(parts.year, parts.month, parts.day, 0, 0, 0) : OleDateTime{0.0, false};
  timeBar_->StartTimeBarQuery(selectedDay);
  timeBar_->RefreshHourCounts();
  timeBar_->update();
  year = valid ? parts.year : -1;
  month = valid ? parts.month : -1;
  day = valid ? parts.day : -1;
  WriteDateCaption();
}

void CVideoPlayerDlg::OnDayReset() {
  plat::LocalDateTime parts;
  // selectedDay is cut back to midnight when it converts; the 4-pane split becomes 9 only when no
  // pane is maximised.
  if (OleToLocal(selectedDay, parts)) selectedDay = OleFromParts(parts.year, parts.month, parts.day, 0, 0, 0);
  if (!maximised && splitCount == 4) ApplySplit(9);
}

void CVideoPlayerDlg::OnSyncEnable(bool enable) {
  for (int button : kSyncButtons)
    if (QWidget *w = Control(button)) w->setEnabled(enable);
  // syncEnabled mirrors the state of the six buttons, and the part is told last.
  syncEnabled = enable ? 1 : 0;
  parts_.playback->SetSyncEnabled(enable);
}

void CVideoPlayerDlg::OnListMode(int mode) {
  listMode = mode;
  // SetLayoutMargins also resets the current pane; the grids, the skin layout and the panes are
  // then redone in that order, and the frames are cleared because they belong to the old grids.
  SetLayoutMargins(mode == 0 ? kFileListMargin : kTimeListMargin);
  ComputeNormalGrids();
  ComputeFullScreenGrids();
  parts_.skin->LayoutForMode(listMode);
  ApplySplit(splitCount);
  frames_.clear();
  update();
}

void CVideoPlayerDlg::OnMonthYear(int id) {
  switch (id) {
    case id::kMonthBack:
      // Month steps wrap across the year: going back from 1 gives 12 of the year before, and going
      // forward from 12 gives 1 of the next year.
      if (--month < 1) {
        month = 12;
        --year;
      }
      break;
    case id::kYearBack:
      // The year-back button stops at 1899; the month buttons and year forward have no bound.
      if (year > 1899) --year;
      break;
    case id::kMonthForward:
      if (++month > 12) {
        month = 1;
        ++year;
      }
      break;
    case id::kYearForward: ++year; break;
    default: return;
  }
  // Only the caption and the calendar page change; no day is picked or loaded.
  WriteDateCaption();
  calendar_->LayoutMonthGrid(OleFromParts(year, month, 1, 0, 0, 0));
  calendar_->MarkRecordedDays();
}

void CVideoPlayerDlg::OnDateSelect() {
  CSysMothCalCtrl popup(this);
  popup.m_chosen = OleFromParts(year, month, day, 0, 0, 0);
  // The popup is placed over the record list's rectangle.
  popup.m_placement = recordList_->geometry();
  popup.exec();
  plat::LocalDateTime chosen;
  // If the popup's date does not convert, the previous year, month and day stay and are posted
  // again.
  if (OleToLocal(popup.m_chosen, chosen)) {
    year = chosen.year;
    month = chosen.month;
    day = chosen.day;
  }
  const OleDateTime picked = OleFromParts(year, month, day, 0, 0, 0);
  calendar_->SelectDate(picked);
  calendar_->MarkRecordedDays();
  PostDate(picked);
}

void CVideoPlayerDlg::OnSearch() {
  if (!parts_.search->RunSearch()) return;
  // An impossible loaded day, so that the query of the day that follows is not skipped.
  timeBar_->SetLoadedDay(OleFromParts(1999, 12, 31, 0, 0, 0));
  PostDate(OleFromParts(year, month, day, 0, 0, 0));
  // The list refills from the buckets as they are now; the posted date loads the day later.
  FillRecordList();
}

bool CVideoPlayerDlg::LoadDay(const OleDateTime &day) {
  // The day loads later, when OnMessage handles the posted date.
  PostDate(day);
  return true;
}

bool CVideoPlayerDlg::PlayEntry(const RecordRef &entry) {
  // A heap copy travels with the message; when the post fails it is freed here and false is
  // returned.
  auto *ref = new RecordRef(entry);
  if (plat::ui::PostMessage(Handle(), WM_PLAYER_PLAY_ENTRY, reinterpret_cast<uintptr_t>(ref), 0)) return true;
  delete ref;
  return false;
}

bool CVideoPlayerDlg::SelectPane(int pane) {
  if (pane < 0 || pane >= kPaneCount) return false;
  // This is the same message a pane click posts, so the selection runs through OnPaneClick.
  return plat::ui::PostMessage(Handle(), WM_VIEW_CLICK, static_cast<uintptr_t>(pane),
                               reinterpret_cast<intptr_t>(Pane(pane)->Handle()));
}

void CVideoPlayerDlg::ShowControl(int id, bool show) {
  // An id with no control is ignored.
  if (QWidget *w = Control(id)) w->setVisible(show);
}

void CVideoPlayerDlg::EnableControl(int id, bool enable) {
  if (QWidget *w = Control(id)) w->setEnabled(enable);
}

// Enter does nothing in the window; Escape leaves full screen and does nothing else.
bool CVideoPlayerDlg::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  // Only key presses aimed at widgets of this window are filtered; other top-level windows get
  // their keys unchanged.
  if (!widget || widget->window() != this) return false;
  const int key = static_cast<QKeyEvent *>(event)->key();
  // Returning true swallows the key before the widget sees it.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  if (key == Qt::Key_Escape) {
    if (fullScreen) ToggleFullScreen();
    return true;
  }
  return false;
}

}  // namespace recplayer::ui
