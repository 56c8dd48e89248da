// Page windows of a two-page project written by the data layer and read back as the player does:
// the start page shown and started, sub pages in their show modes, page switches, the special
// pages and the closing order. Time is a manual clock; timer messages are delivered by hand.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>

#include "autorun/container_controls.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/ui/guarded_application.h"
#include "autorun/ui/page_window.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

using test::Step;

class PageWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
    Globals().projectDir = folder.path();
    WriteProject();
  }
  void TearDown() override {
    while (!OpenPageWindows().empty()) delete OpenPageWindows().back();
    ResetProject(false);
    ResetGlobals();
  }

  // "Main": caption "Main page", a group box, one OnClose action; "Sub": caption "Sub page", no
  // fade, one OnShow action. The project has one OnExit action. Saved, then loaded as the player.
  void WriteProject() {
    PageForm live;
    ResetProject(true, &live);
    Project().pages[0]->name = "Main";
    ResetPage(live, "Main page");
    live.onClose.push_back(std::make_unique<AuAction>());
    ASSERT_TRUE(CreateObjectAt(&live.rootObject, kGroupBox, 20, &live, 30));
    auto file = std::make_unique<MenuItem>();
    file->caption = "&File";
    auto open = std::make_unique<MenuItem>();
    open->caption = "&Open";
    AuActions openActions;
    openActions.push_back(std::make_unique<AuAction>());
    openActions.push_back(std::make_unique<AuAction>());
    ASSERT_TRUE(ActionsToHint(open->hint, "Opens it", openActions));
    file->items.push_back(std::move(open));
    live.mainMenu.push_back(std::move(file));
    live.statusPanels.push_back({0, "Ready", 80});
    live.statusBarVisible = true;
    ASSERT_TRUE(StorePage(live, *Project().pages[0]));
    ResetPage(live, "Sub page");
    live.fade = false;
    live.width = 300;
    live.height = 200;
    live.onShow.push_back(std::make_unique<AuAction>());
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages[1]->name = "Sub";
    ASSERT_TRUE(StorePage(live, *Project().pages[1]));
    Project().onExit.push_back(std::make_unique<AuAction>());
    Project().onExit[0]->actionType = 7;
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
  }

  PageWindow *OpenMain() {
    auto *main = new PageWindow;
    EXPECT_TRUE(main->LoadPage(0));
    SetMainPageWindow(main);
    main->show();
    return main;
  }

  // Runs body once the modal loop that the next call opens is running.
  static void WhenModal(std::function<void()> body) { QTimer::singleShot(0, std::move(body)); }

  TempFolder folder;
  RecordingUiScope ui;
  plat::ScopedManualClock clock;
};

TEST_F(PageWindows, StartPageIsShownStartedAndFadedIn) {
  plat::DebugCapture log;
  PageWindow *main = OpenMain();
  EXPECT_EQ(main->windowTitle(), "Main page");
  EXPECT_EQ(main->pageIndex, 0);
  EXPECT_FALSE(main->loading);
  EXPECT_TRUE(main->timer3.Enabled());
  EXPECT_TRUE(log.Contains("running 1 actions") == false);  // Main has no OnShow actions
  ASSERT_NE(FindObjectByPath(main->page(), "GroupBox1"), nullptr);

  // The menu bar and status bar of the page; a menu item runs the list in its hint.
  ASSERT_NE(main->MenuBar(), nullptr);
  ASSERT_EQ(main->MenuBar()->actions().size(), 1);
  QMenu *file = main->MenuBar()->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), "&File");
  ASSERT_EQ(file->actions().size(), 1);
  EXPECT_EQ(file->actions()[0]->toolTip(), "Opens it");
  file->actions()[0]->trigger();
  EXPECT_TRUE(log.Contains("running 2 actions"));
  ASSERT_NE(main->StatusBar(), nullptr);
  EXPECT_EQ(main->StatusBar()->height(), 19);
  EXPECT_EQ(main->StatusBar()->geometry().bottom(), main->height() - 1);
  EXPECT_EQ(main->RootView()->geometry().top(), main->MenuBar()->geometry().bottom() + 1);

  const uint64_t before = clock->NowMs();
  Step(clock, 10);  // timer3: start objects, fade in (opacity 0 to 250 by 25, 25 ms each), start again
  EXPECT_FALSE(main->timer3.Enabled());
  EXPECT_EQ(main->page().opacity, 255);
  EXPECT_TRUE(main->page().layered);
  EXPECT_EQ(clock->NowMs() - before, 10u + 11 * 25);  // the fade held the thread on the clock
  EXPECT_FALSE(main->timer4.Enabled());  // no auto-close for the main window
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(PageWindows, ShowModesOfSubPages) {
  PageWindow *main = OpenMain();
  Step(clock, 10);

  plat::DebugCapture log;
  // Mode 0 with option 0, value 500: modeless, frees itself 500 ms after it has faded in.
  EXPECT_FALSE(ShowPageWindow(1, 0, 0, 500));
  ASSERT_EQ(OpenPageWindows().size(), 2u);
  PageWindow *sub = OpenPageWindows().back();
  EXPECT_EQ(sub->pageIndex, 1);
  EXPECT_TRUE(sub->freeOnClose);
  EXPECT_FALSE(sub->isModal);
  EXPECT_EQ(sub->windowTitle(), "Sub page");
  EXPECT_TRUE(log.Contains("running 1 actions"));  // its OnShow list
  Step(clock, 10);
  EXPECT_TRUE(sub->timer4.Enabled());
  Step(clock, 250, 1);
  QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(main, &escape);  // without CloseOnClick a key does nothing
  EXPECT_FALSE(main->timer4.Enabled());
  Step(clock, 250);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenPageWindows().size(), 1u);

  // Mode 1 with option 1: modal; the caller goes on only after a released key has closed it.
  bool closedInside = false;
  WhenModal([&] {
    PageWindow *modal = OpenPageWindows().back();
    EXPECT_TRUE(modal->isModal);
    EXPECT_FALSE(modal->freeOnClose);
    Step(clock, 10);
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(modal->RootView(), &key);  // on a control of the page
    Step(clock, 10);
    closedInside = !modal->isVisible();
  });
  EXPECT_FALSE(ShowPageWindow(1, 1, 1, 0));
  EXPECT_TRUE(closedInside);
  EXPECT_EQ(OpenPageWindows().size(), 1u);  // freed by ShowPageWindow

  // Mode 3, the login page: closed through its frame it answers false, its option ignored.
  WhenModal([&] {
    PageWindow *login = OpenPageWindows().back();
    EXPECT_EQ(login->closeOnClick, 0);
    EXPECT_EQ(login->autoCloseTime, 0);
    login->close();
  });
  EXPECT_FALSE(ShowPageWindow(1, 3, 1, 5000));

  // Indexes outside the page list open nothing.
  EXPECT_FALSE(ShowPageWindow(2, 0, 0, 0));
  EXPECT_FALSE(ShowPageWindow(-1, 1, 0, 0));
  EXPECT_EQ(OpenPageWindows().size(), 1u);
}

TEST_F(PageWindows, ASplashOfAtMost100MsWaitsForAKey) {
  Project().splashScreen = "Sub";
  Project().splashScreenTime = 100;
  bool stayed = false, closed = false;
  WhenModal([&] {
    PageWindow *splash = OpenPageWindows().back();
    Step(clock, 10);
    Step(clock, 1000, 5);
    stayed = splash->isVisible() && !splash->timer4.Enabled();
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(splash, &key);
    Step(clock, 10);
    closed = !splash->isVisible();
  });
  ShowSplashPage();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(OpenPageWindows().empty());
  Project().splashScreen = "Nothing";  // a name of no page shows nothing
  ShowSplashPage();
  EXPECT_TRUE(OpenPageWindows().empty());
}

TEST_F(PageWindows, TwoBackgroundPagesLeaveTheSecond) {
  OpenMain();
  ShowPageWindow(1, 2, 0, 0);
  PageWindow *first = BackgroundPageWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isBackground);
  EXPECT_FALSE(first->isEnabled());
  Project().fullScreenBackground = "Sub";
  ShowBackgroundPage();
  PageWindow *second = BackgroundPageWindow();
  EXPECT_NE(second, first);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenPageWindows().size(), 2u);  // the main window and the second background
  EXPECT_EQ(OpenPageWindows().back(), second);
}

TEST_F(PageWindows, GoToPageSwitchesWithoutOnShowOrFade) {
  PageWindow *main = OpenMain();
  Step(clock, 10);
  plat::DebugCapture log;
  main->GoToPage(5);
  main->GoToPage(1);  // replaces the pending index
  Step(clock, 10);
  EXPECT_EQ(main->pageIndex, 1);
  EXPECT_EQ(main->windowTitle(), "Sub page");
  EXPECT_EQ(main->page().width, 696);  // the window keeps its size
  EXPECT_TRUE(main->page().fade);       // and its fade settings
  EXPECT_EQ(FindObjectByPath(main->page(), "GroupBox1"), nullptr);
  EXPECT_FALSE(log.Contains("autorun: running"));  // OnShow does not run on a switch
  EXPECT_NE(main->MenuBar(), nullptr);  // the window keeps its menu bar
  EXPECT_EQ(main->StatusBar(), nullptr);  // and takes the new page's status bar
  main->GoToPage(7);
  Step(clock, 10);
  EXPECT_EQ(main->pageIndex, 1);
}

TEST_F(PageWindows, ClosingTheMainWindowRunsOnCloseOnExitThenTheExitPage) {
  PageWindow *main = OpenMain();
  Step(clock, 10);
  Project().exitPage = "Sub";
  Project().exitPageTime = 200;
  plat::DebugCapture log;
  bool exitPageSeen = false;
  WhenModal([&] {
    PageWindow *exitPage = OpenPageWindows().back();
    exitPageSeen = exitPage != main;
    EXPECT_EQ(main->page().opacity, 0);                     // the main window faded out first
    EXPECT_FALSE(main->page().rootObject.children.empty());  // its tree goes after the exit page
    plat::DebugOutput("exit page shown");
    Step(clock, 10);   // started
    Step(clock, 200);  // closes by itself after its time
  });
  main->close();
  EXPECT_TRUE(exitPageSeen);
  EXPECT_TRUE(main->page().rootObject.children.empty());
  const std::string text = log.Text();
  const size_t onClose = text.find("running 1 actions"), onExit = text.find("shell action kind 7"),
               shown = text.find("exit page shown");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_LT(onClose, onExit);
  EXPECT_LT(onExit, shown);
}

// What leaves an event handler of the program: any exception is shown and the event dropped,
// and what the handler answered passes unchanged.
TEST(GuardedEvents, ExceptionsOutOfHandlersAreShownAndTheProgramGoesOn) {
  RecordingUiScope ui;
  EXPECT_TRUE(DeliverGuarded([] { return true; }));
  EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::bad_alloc(); }));
  EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::out_of_range("index 7"); }));
  EXPECT_FALSE(DeliverGuarded([]() -> bool { throw 5; }));
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].text, "The operation failed: std::bad_alloc.");
  EXPECT_EQ(ui.messages[1].text, "The operation failed: index 7.");
  EXPECT_EQ(ui.messages[2].text, "The operation failed: unknown exception.");
  EXPECT_EQ(ui.messages[0].title, "Error");
}

}  // namespace
}  // namespace autorun
