// A menu played end to end: a two-page project written by the data layer, played by the player's
// own run (RunPlayer) with the mouse driving it: a button opens the sub page, a button on it
// closes it, a text changes when the mouse enters it, and Exit ends the run with status 0. The
// built program plays the same data file as a process of its own.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/ui/player_run.h"
#include "recording_ui.h"
#include "run_program.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

AuObject &Add(PageForm &page, uint8_t kind, const std::string &name, int left, int top) {
  auto object = NewAuObject();
  object->objectType = kind;
  object->name = name;
  EXPECT_TRUE(CreateObjectControl(*object, page.rootObject.control.get(), &page, nullptr));
  object->control->left = left;
  object->control->top = top;
  object->control->width = 120;
  object->control->height = 30;
  page.rootObject.children.push_back(std::move(object));
  return *page.rootObject.children.back();
}

void Do(AuActions &list, uint8_t kind, const std::string &p1, const std::string &p2 = {}) {
  auto a = std::make_unique<AuAction>();
  a->actionType = kind;
  a->param1 = p1;
  a->param2 = p2;
  list.push_back(std::move(a));
}

// A button whose click runs one action.
void AddButton(PageForm &page, const std::string &name, int top, const std::string &caption, uint8_t kind,
               const std::string &p1) {
  AuObject &button = Add(page, kButton, name, 20, top);
  static_cast<StandardButtonControl &>(*button.control).caption = caption;
  Do(button.onClick, kind, p1);
}

// The menu: "Start" with Show, a hover text and Exit; "Sub" with Close.
bool WriteMenu(const std::string &folder) {
  RecordingUiScope ui;
  Globals().projectDir = folder;
  PageForm live;
  ResetProject(true, &live);
  MenuProject &project = Project();
  project.pages[0]->name = "Start";
  live.caption = "Start";
  live.fade = false;
  live.width = 420;
  live.height = 200;
  AddButton(live, "ShowButton", 20, "Show the sub page", kShowSubPage, "Sub");
  AuObject &hover = Add(live, kSimpleText, "Hover", 20, 70);
  static_cast<SimpleTextControl &>(*hover.control).caption = "Point here";
  Do(hover.onMouseEnter, kObjectShowText, "Welcome", "Hover");
  AddButton(live, "ExitButton", 120, "Exit", kExit, "");
  bool ok = StorePage(live, *project.pages[0]);
  ResetPage(live, "Sub");
  live.fade = false;
  live.width = 300;
  live.height = 120;
  AddButton(live, "CloseButton", 20, "Close", kClosePage, "");
  project.pages.push_back(std::make_unique<FormData>());
  project.pages[1]->name = "Sub";
  ok = ok && StorePage(live, *project.pages[1]) && SaveProjectFile(ProjectFilePath(), "");
  ResetProject(false);
  return ok && ui.messages.empty();
}

QWidget *ViewNamed(PageWindow *window, const std::string &name) {
  AuObject *object = window ? FindObjectByPath(window->page(), name) : nullptr;
  return object ? ViewOfObject(window->RootView(), *object) : nullptr;
}

TEST(PlayedProject, ButtonsOpenAndCloseTheSubPageTextChangesAndExitEnds) {
  test::App();
  TempFolder folder;
  const RuntimeGlobals saved = Globals();
  ASSERT_TRUE(WriteMenu(folder.path()));
  if (const char *keep = std::getenv("AUTORUN_PLAYED_PROJECT_OUT")) {  // for the screenshot
    std::filesystem::copy_file(folder / "autorun.aru", std::string(keep) + "/autorun.aru",
                               std::filesystem::copy_options::overwrite_existing);
  }
  ResetGlobals();
  Globals().projectDir = folder.path();
  ASSERT_TRUE(LoadStartupProject(false));

  plat::ScopedManualClock clock;
  RecordingUiScope ui;
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    PageWindow *main = MainPageWindow();
    test::Step(clock, 10);
    seen.push_back(std::to_string(OpenPageWindows().size()) + " open");
    if (QWidget *show = ViewNamed(main, "ShowButton")) QTest::mouseClick(show, Qt::LeftButton);
    test::Step(clock, 10);
    PageWindow *sub = OpenPageWindows().size() == 2 ? OpenPageWindows().back() : nullptr;
    seen.push_back(sub && sub->isVisible() ? sub->windowTitle().toStdString() + " shown" : "no sub page");
    if (QWidget *close = ViewNamed(sub, "CloseButton")) QTest::mouseClick(close, Qt::LeftButton);
    test::Step(clock, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    seen.push_back(std::to_string(OpenPageWindows().size()) + " open");
    if (QWidget *hover = ViewNamed(main, "Hover")) {
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), hover->mapToGlobal(QPointF(5, 5)));
      QCoreApplication::sendEvent(hover, &enter);
      seen.push_back(static_cast<SimpleTextControl &>(*ObjectOfView(hover)->control).caption);
    }
    if (QWidget *exit = ViewNamed(main, "ExitButton")) QTest::mouseClick(exit, Qt::LeftButton);
    test::Step(clock, 10);
    if (MainPageWindow() && MainPageWindow()->isVisible()) QCoreApplication::exit(99);  // the run must not hang
  });
  const int status = RunPlayer(true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 open", "Sub shown", "1 open", "Welcome"}));
  EXPECT_TRUE(OpenPageWindows().empty());
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  ResetProject(false);
  Globals() = saved;
}

TEST(PlayedProject, TheProgramPlaysTheWrittenMenu) {
  TempFolder folder;
  const RuntimeGlobals saved = Globals();
  ASSERT_TRUE(WriteMenu(folder.path()));
  Globals() = saved;
  const std::string copy = folder / "autorun";
  std::filesystem::copy_file(plat::ProgramFile("autorun"), copy);
  RunningProgram program(copy, {});
  EXPECT_TRUE(program.ReadUntil("page Start shown")) << program.log();
  EXPECT_EQ(program.Stop(), 0) << program.log();
}

}  // namespace
}  // namespace autorun
