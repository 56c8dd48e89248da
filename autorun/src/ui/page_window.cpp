/*
 * Shows one page of the project in its own top-level widget. Loading fills page_ from a page
 * record or a stream, and the window's menu bar, status bar, object views, frame, opacity and
 * colour-key mask are then built from page_. Each window adds itself to a shared list, and
 * separate pointers name the main and background windows; the destructor removes the window from
 * all of them. Start-up is spread over timers: showEvent runs OnShow and arms timer3, which starts
 * the page's objects in two passes and may arm timer4 to close the window; timer2 switches pages.
 * ShowPageWindow creates windows as modal, login, background or modeless, and limits how deeply
 * they can nest.
 */
#include "autorun/ui/page_window.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/list_controls.h"
#include "autorun/lookup.h"
#include "autorun/media_controls.h"
#include "autorun/project.h"
#include "autorun/web_controls.h"
#include "autorun/ui/object_events.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_bars.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// Every PageWindow constructed and not yet destroyed, in order of construction.
std::vector<PageWindow *> gWindows;
// Set by SetMainPageWindow; when this window closes, the application's event loop ends.
PageWindow *gMainWindow = nullptr;
// The window opened in mode 2; opening a newer one closes the previous one.
PageWindow *gBackgroundWindow = nullptr;
int gShowDepth = 0;  // ShowPageWindow calls under way, one inside the other

// Converts Qt's left/width form into edges with an exclusive right and bottom: left 10 and width
// 100 give right 110.
Rect RectOf(const QRect &r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Each area is read from the primary screen; with no primary screen all three keep their default
// values.
ScreenAreas CurrentScreenAreas() {
  ScreenAreas areas;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    areas.screen = RectOf(screen->geometry());
    areas.workArea = RectOf(screen->availableGeometry());
    areas.desktop = RectOf(screen->virtualGeometry());
  }
  return areas;
}

// The player and the preview start every tree with its first node selected. The selection is
// made with the tree's handler detached: no list is filled and no OnSelect runs.
void SelectFirstTreeNodes(AuObject &object) {
  // Depth first: each child's own tree is handled, then that child's children.
  for (auto &child : object.children) {
    if (auto *tree = dynamic_cast<TreeViewControl *>(child->control.get()); tree && !tree->nodes.empty()) {
      tree->selectedNode = tree->nodes.front().get();
      tree->Changed();
    }
    SelectFirstTreeNodes(*child);
  }
}

}  // namespace

// The list is returned by reference, and a destructor erases its window from it, so a loop that
// deletes windows must work on a copy or re-read the end.
const std::vector<PageWindow *> &OpenPageWindows() { return gWindows; }
PageWindow *MainPageWindow() { return gMainWindow; }
// The previous main window is not told; only the pointer changes.
void SetMainPageWindow(PageWindow *window) { gMainWindow = window; }
PageWindow *BackgroundPageWindow() { return gBackgroundWindow; }

// Has no parent, so it is a top-level window; the views are built at once from the still-empty
// page_.
PageWindow::PageWindow() : QWidget(nullptr) {
  gWindows.push_back(this);
  // Deletion is left to freeOnClose in closeEvent or to whoever created the window.
  setAttribute(Qt::WA_DeleteOnClose, false);
  timer2.SetOnTimer([this] { Timer2Timer(); });
  timer3.SetOnTimer([this] { Timer3Timer(); });
  timer4.SetOnTimer([this] { Timer4Timer(); });
  RebuildViews();
}

PageWindow::~PageWindow() {
  // The views point into the page's records: they go first.
  delete rootView_;
  rootView_ = nullptr;
  delete statusBar_;
  statusBar_ = nullptr;
  gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
  if (gMainWindow == this) gMainWindow = nullptr;
  if (gBackgroundWindow == this) gBackgroundWindow = nullptr;
}

// Deleting a null pointer does nothing, so this runs whether or not either view exists.
void PageWindow::DropViews() {
  delete rootView_;
  rootView_ = nullptr;
  delete statusBar_;
  statusBar_ = nullptr;
}

// The status bar exists only while the page asks for it, and LayOutParts then gives it a band at
// the bottom.
void PageWindow::RebuildViews() {
  DropViews();
  if (page_.statusBarVisible) {
    statusBar_ = new StatusBarView(page_, this);
    statusBar_->show();
  }
  rootView_ = BuildObjectView(page_.rootObject, this);
  rootView_->installEventFilter(this);
  // Only widgets that exist now get the filter; eventFilter relies on it to see clicks and keys on
  // every control of the page.
  for (QWidget *child : rootView_->findChildren<QWidget *>()) child->installEventFilter(this);
  rootView_->show();
  LayOutParts();
}

// Stacks the parts from top to bottom: menu bar at its preferred height, object views in the
// middle, status bar at the bottom.
void PageWindow::LayOutParts() {
  int top = 0, bottom = height();
  if (menuBar_) {
    top = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), top);
  }
  if (statusBar_) {
    // Height 400 with a 20-pixel menu bar and statusBarHeight 500 gives h = 380, so bottom = 20
    // and the object views get height 0 rather than a negative one.
    const int h = std::clamp(page_.statusBarHeight, 0, std::max(height() - top, 0));
    bottom -= h;
    statusBar_->setGeometry(0, bottom, width(), h);
  }
  if (rootView_) rootView_->setGeometry(0, top, width(), std::max(bottom - top, 0));
}

void PageWindow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayOutParts();
  // The mask is built from rendered pixels, so it goes stale whenever the size changes; it is
  // skipped until the first show clears loading.
  if (page_.transparentColor && !loading) ApplyColourKey();
}

void PageWindow::ApplyColourKey() {
  // With no transparent colour, or in design mode outside the preview, any existing mask is
  // removed and nothing is grabbed.
  if (!page_.transparentColor || (Globals().DesignMode() && !isPreview)) {
    if (!mask().isEmpty()) clearMask();
    return;
  }
  // The old mask is cleared first so that grab() renders the whole window and not only the part
  // the old mask left.
  clearMask();
  const QImage shown = grab().toImage();
  // Pixels that equal the page's transparent colour decide the one-bit mask that becomes the
  // window's shape.
  const QImage keep = shown.createMaskFromColor(ToQColor(page_.transparentColorValue).rgb(), Qt::MaskInColor);
  setMask(QBitmap::fromImage(keep));
}

// borderStyle 0 replaces every flag set before it, so a frameless page shows no title-bar buttons;
// Tool and stays-on-top are added after that and still apply. For example, borderIcons 3 gives the
// system menu, the close button and the minimise button.
void PageWindow::ApplyFrame() {
  setWindowTitle(QString::fromStdString(page_.caption));
  // The title bar's buttons follow BorderIcons: bit 0 system menu (with close), 1 minimise,
  // 2 maximise, 3 help.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (page_.borderIcons & 1) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (page_.borderIcons & 2) flags |= Qt::WindowMinimizeButtonHint;
  if (page_.borderIcons & 4) flags |= Qt::WindowMaximizeButtonHint;
  if (page_.borderIcons & 8) flags |= Qt::WindowContextHelpButtonHint;
  if (page_.borderStyle == 0) flags = Qt::Window | Qt::FramelessWindowHint;
  if (page_.borderStyle == 4 || page_.borderStyle == 5) flags |= Qt::Tool;
  if (page_.formStyle == 3) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  // If the bytes do not decode as an image, the window keeps its current icon.
  if (!page_.icon.Empty()) {
    QPixmap icon;
    if (icon.loadFromData(page_.icon.bytes.data(), static_cast<uint>(page_.icon.bytes.size()))) setWindowIcon(icon);
  }
  setGeometry(HeldPosition(page_.left), HeldPosition(page_.top), HeldExtent(page_.width), HeldExtent(page_.height));
  // windowState 2 maximises and 1 minimises; any other value leaves the normal state set by
  // setGeometry.
  if (page_.windowState == 2) setWindowState(Qt::WindowMaximized);
  if (page_.windowState == 1) setWindowState(Qt::WindowMinimized);
  SetOpacity(page_.opacity);
}

// Opacity runs from 0 to 255 and is scaled to 0..1 only when the page is layered: 128 gives about
// 0.5. A page that is not layered is shown fully opaque.
void PageWindow::SetOpacity(int opacity) {
  // The off-screen platforms of tests and headless runs have no window opacity; the page keeps it.
  static const bool supported = QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal";
  if (supported) setWindowOpacity(page_.layered ? opacity / 255.0 : 1.0);
}

// An index outside the project's pages returns false and changes nothing. pageIndex is set even
// when loading fails, because the window still shows what was read.
bool PageWindow::LoadPage(int index) {
  MenuProject &project = Project();
  if (index < 0 || index >= static_cast<int>(project.pages.size())) return false;
  const bool ok = ShowLoaded([&] { return LoadPageRecord(*project.pages[index], page_, 0); });
  pageIndex = index;
  return ok;
}

// Takes the same steps as LoadPage, but reads from the stream and leaves pageIndex unchanged.
bool PageWindow::LoadPageStream(Stream *stream) {
  return ShowLoaded([&] { return LoadPageFromStream(page_, stream, 0); });
}

// Each step here needs the one before it. The views are deleted before load() replaces the records
// they point into. The position is set before ApplyFrame, which sets the geometry from it. The
// menu bar and views are then rebuilt from the new page.
bool PageWindow::ShowLoaded(const std::function<bool()> &load) {
  delete rootView_;
  rootView_ = nullptr;
  // A page that fails to load still opens with what was read (its failure was shown).
  delete menuBar_;
  menuBar_ = nullptr;
  const bool ok = load();
  ApplyPagePosition(page_, CurrentScreenAreas());
  ApplyFrame();
  menuBar_ = BuildMenuBar(page_.mainMenu, this);
  if (menuBar_) menuBar_->show();
  RebuildViews();
  // Trees are pre-selected only when the page is played, not while it is being designed.
  if (!Globals().DesignMode()) SelectFirstTreeNodes(page_.rootObject);
  return ok;
}

// The switch happens later, on timer2, not inside this call, so the current page's views still
// exist when this returns.
void PageWindow::GoToPage(int index) {
  timer2.tag = index;
  timer2.SetEnabled(true);
}

// Works like a one-shot timer: it disarms itself first. An index that is out of range by then is
// ignored. Unlike ShowLoaded, this keeps the window's frame, position and menu bar; only the title
// follows the new page.
void PageWindow::Timer2Timer() {
  timer2.SetEnabled(false);
  MenuProject &project = Project();
  const intptr_t index = timer2.tag;
  if (index < 0 || index >= static_cast<intptr_t>(project.pages.size())) return;
  delete rootView_;
  rootView_ = nullptr;
  // The old views are gone before the page records they point into are replaced.
  LoadPageRecord(*project.pages[index], page_, 1);
  setWindowTitle(QString::fromStdString(page_.caption));
  RebuildViews();
  SelectFirstTreeNodes(page_.rootObject);
  pageIndex = static_cast<int32_t>(index);
  // In the first pass slide folders load, shell trees re-root and panels repaint; media players
  // start only in the second pass.
  StartObjects(*this, page_.rootObject, true);
  StartObjects(*this, page_.rootObject, false);
  ApplyColourKey();
}

// OnShow runs only on the first show after a load, because loading is cleared here; a later show
// does not run it again. The object start-up is left to timer3, so it runs after this event
// returns.
void PageWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!loading) return;
  loading = false;
  if (Globals().DesignMode() && !isPreview) return;
  ExecuteActions(page_.onShow, this);
  timer3.SetEnabled(true);
}

// The order here matters. Objects get their first pass before the fade-in and their second after
// it. Because a media player's second pass turns layering off, a page with a player ends fully
// opaque once the fade is done.
void PageWindow::Timer3Timer() {
  timer3.SetEnabled(false);
  if (rootView_) rootView_->update();
  StartObjects(*this, page_.rootObject, true);
  FadeInWindow(page_, [this](int opacity) { SetOpacity(opacity); });
  // autoCloseTime is in milliseconds: 3000 closes the window after three seconds, and 100 or less
  // means it never closes by itself.
  if (autoCloseTime > 100) {
    timer4.SetInterval(static_cast<uint32_t>(autoCloseTime));
    timer4.SetEnabled(true);
  }
  StartObjects(*this, page_.rootObject, false);
  ApplyColourKey();
}

// timerClosed makes sure close() runs only once, even if CloseSoon arms timer4 again afterwards.
void PageWindow::Timer4Timer() {
  timer4.SetEnabled(false);
  if (timerClosed) return;
  timerClosed = true;
  close();
}

// The window closes 10 ms later through timer4, not inside the caller's event; calling this again
// just arms the same timer again.
void PageWindow::CloseSoon() {
  timer4.SetInterval(10);
  timer4.SetEnabled(true);
}

void PageWindow::keyReleaseEvent(QKeyEvent *event) {
  // Every key counts; Escape has no meaning of its own.
  if (closeOnClick != 0 || isPreview) CloseSoon();
  QWidget::keyReleaseEvent(event);
}

// The object's own handler lists run first, then the checks for closing the window. QPointer finds
// out whether those lists deleted the window.
bool PageWindow::eventFilter(QObject *watched, QEvent *event) {
  QPointer<PageWindow> alive(this);
  if (auto *widget = qobject_cast<QWidget *>(watched)) HandleObjectEvent(*this, widget, event);
  // Returning true consumes the event, so nothing touches the deleted window after this point.
  if (!alive) return true;  // a list freed the window: the event has nowhere to go
  // After the object's lists: a window that closes on a click, and the designer's preview on a
  // click on the page itself, close once the lists have run.
  if (event->type() == QEvent::MouseButtonRelease && closeOnClick != 0 && ObjectOfView(qobject_cast<QWidget *>(watched))) {
    CloseSoon();
  }
  // The preview closes on a click on the page background itself, not on its controls.
  if (event->type() == QEvent::MouseButtonRelease && isPreview && watched == rootView_) CloseSoon();
  // The window previews keys: a key released on any control of the page counts as well.
  if (event->type() == QEvent::KeyRelease && (closeOnClick != 0 || isPreview)) CloseSoon();
  return QWidget::eventFilter(watched, event);
}

// The close is always accepted, but the page's teardown runs only on the first close. The modal
// loop's quit, the program's exit and the delayed delete follow every close. For the main window
// in the player, the project's exit actions and the exit page run between OnClose and the
// teardown.
void PageWindow::closeEvent(QCloseEvent *event) {
  event->accept();
  if (!closing) {
    closing = true;
    if (!(Globals().DesignMode() && !isPreview)) {
      FadeOutWindow(page_, [this](int opacity) { SetOpacity(opacity); });
      ExecuteActions(page_.onClose, this);
      if (!Globals().isDesigner && gMainWindow == this) {
        for (const auto &action : Project().onExit) ExecuteShellAction(*action);
        ShowExitPage();
      }
      ClearActions(page_.onShow);
      ClearActions(page_.onClose);
      delete rootView_;
      rootView_ = nullptr;
      while (!page_.rootObject.children.empty()) page_.rootObject.children.pop_back();
      if (isBackground && gBackgroundWindow == this) gBackgroundWindow = nullptr;
    }
  }
  // Ends the loop that ShowModal is waiting in.
  if (modalLoop_) modalLoop_->quit();
  if (gMainWindow == this) QCoreApplication::exit(0);  // closing the main window ends the program
  // deleteLater waits until control is back in the event loop, so the rest of this handler still
  // runs on a live object.
  if (freeOnClose) deleteLater();
}

// The loop lives on this stack frame, and modalLoop_ points to it only while ShowModal runs.
void PageWindow::ShowModal() {
  QEventLoop loop;
  modalLoop_ = &loop;
  setWindowModality(Qt::ApplicationModal);
  show();
  // OnShow runs inside show() and may already have closed the window; its quit() would then be
  // lost, so the loop is not entered.
  if (isVisible() && !closing) loop.exec();
  modalLoop_ = nullptr;
}

// Each object is started for its own type first, then its children in the same pass, so a
// container starts before what it holds.
void StartObject(PageWindow &window, AuObject &c, bool firstPass) {
  switch (c.objectType) {
    case kMediaPlayer:
      if (!firstPass) {
        // A playing media player makes the whole window fully opaque and turns layering off.
        window.page().layered = false;
        window.SetOpacity(255);
        if (auto *media = dynamic_cast<MediaPlayerControl *>(c.control.get())) media->StartOnPage();
      }
      break;
    case kSlideShow:
      if (firstPass) {
        if (auto *slides = dynamic_cast<SlideShowControl *>(c.control.get())) slides->LoadFolder();
      }
      break;
    case kShellTreeView:
      if (firstPass) {  // rooted again, so that it shows the folder as it is now
        if (auto *tree = dynamic_cast<ShellTreeViewControl *>(c.control.get())) tree->SetRootFolder(tree->root);
      }
      break;
    case kPanel:
      if (firstPass) {
        if (QWidget *view = ViewOfObject(window.RootView(), c)) view->update();
      }
      break;
    default:
      break;
  }
  StartObjects(window, c, firstPass);
}

void StartObjects(PageWindow &window, AuObject &object, bool firstPass) {
  for (auto &child : object.children) StartObject(window, *child, firstPass);
}

// mode 1 opens a modal window, 3 a modal login window, 2 a background window, and any other value
// a modeless one. option becomes closeOnClick and value becomes autoCloseTime. The result is true
// only for a login window that set loginResult.
bool ShowPageWindow(int index, int mode, uint8_t option, int32_t value) {
  MenuProject &project = Project();
  if (index < 0 || index >= static_cast<int>(project.pages.size())) return false;
  // A page's OnShow may open a page whose OnShow opens one again (itself, say): every such window
  // is opened inside the one before, on the stack, so the chain is cut at a fixed depth.
  if (gShowDepth >= kMaxNestedPageWindows) {
    plat::DebugOutput("autorun: page " + project.pages[static_cast<size_t>(index)]->name + " not shown: " +
                      std::to_string(kMaxNestedPageWindows) + " page windows are already opening one inside the other");
    return false;
  }
  ++gShowDepth;
  // Lowers the depth on every return, including the return after a modal window has closed.
  struct Leave {
    ~Leave() { --gShowDepth; }
  } leave;
  auto *window = new PageWindow;
  // A page that fails to load still opens with what was read.
  window->LoadPage(index);
  window->freeOnClose = true;
  if (mode == 2) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setWindowState(Qt::WindowMaximized);
    window->setEnabled(false);
    window->isBackground = true;
    PageWindow *previous = gBackgroundWindow;
    gBackgroundWindow = window;
    // The new window is registered before the old one closes, so the old window's closeEvent finds
    // it is no longer the background and leaves the pointer alone.
    if (previous) previous->close();
  }
  window->isModal = mode == 1 || mode == 3;
  window->autoCloseTime = value;
  window->closeOnClick = option;
  window->loginResult = false;
  if (window->isModal) {
    // A modal window is deleted right here once its loop ends, so it must not delete itself as
    // well; a login window ignores timed and click closing.
    window->freeOnClose = false;
    if (mode == 3) {
      window->autoCloseTime = 0;
      window->closeOnClick = 0;
    }
    window->ShowModal();
    const bool result = mode == 3 && window->loginResult;
    delete window;
    return result;
  }
  // A modeless window returns false at once and deletes itself when it is closed.
  window->show();
  // The main window is raised above a newly shown background.
  if (mode == 2 && gMainWindow) {
    gMainWindow->raise();
    gMainWindow->activateWindow();
  }
  return false;
}

// The splash is modal and closes on any click or key or when its time runs out; the project's
// start-up continues only after it has closed.
void ShowSplashPage() {
  const MenuProject &p = Project();
  const int index = FindPageByName(p.splashScreen);
  if (index >= 0) ShowPageWindow(index, 1, 1, p.splashScreenTime);
}

void ShowBackgroundPage() {
  const int index = FindPageByName(Project().fullScreenBackground);
  if (index >= 0) ShowPageWindow(index, 2, 0, 0);
}

// Shown modally from the main window's closeEvent, before that window's page is taken down.
void ShowExitPage() {
  const MenuProject &p = Project();
  const int index = FindPageByName(p.exitPage);
  if (index >= 0) ShowPageWindow(index, 1, 1, p.exitPageTime);
}

}  // namespace autorun
