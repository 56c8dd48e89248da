// Object events on a page: every built kind runs its six mouse lists through the page window, as
// a table; design mode runs nothing; disabled objects and the right button; a Label's mouse
// alpha; an object that serves as the window's title bar.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/fade_controls.h"
#include "figure_page.h"
#include "recording_ui.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

// A ShowMessage whose text names the event: the mark that the list ran.
void Mark(AuActions &list, const std::string &text) {
  auto a = std::make_unique<AuAction>();
  a->actionType = kShowMessage;
  a->param1 = text;
  list.push_back(std::move(a));
}

void MarkAll(AuObject &o) {
  Mark(o.onClick, "click");
  Mark(o.onDoubleClick, "double");
  Mark(o.onMouseEnter, "enter");
  Mark(o.onMouseLeave, "leave");
  Mark(o.onMouseDown, "down");
  Mark(o.onMouseUp, "up");
}

std::string Marks(const RecordingUi &ui) {
  std::string all;
  for (const auto &m : ui.messages) all += (all.empty() ? "" : " ") + m.text;
  return all;
}

// Where the mouse goes on a view: a scrolling view's viewport takes its mouse events.
QWidget *MouseTarget(QWidget *view) {
  auto *area = dynamic_cast<QAbstractScrollArea *>(view);
  return area ? area->viewport() : view;
}

ulong gStamp = 1000;
void SendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  event.setTimestamp(++gStamp);
  QCoreApplication::sendEvent(target, &event);
}
void SendEnter(QWidget *view) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(view, &event);
}
void SendLeave(QWidget *view) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(view, &event);
}

// Press and release, a double click, enter and leave on view, as the user makes them.
void Play(QWidget *view) {
  QWidget *target = MouseTarget(view);
  const QPoint at(std::min(8, target->width() / 2), target->height() / 2);  // a box's tick is at the left
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  SendMouse(target, QEvent::MouseButtonDblClick, Qt::LeftButton, at, Qt::LeftButton);
  SendEnter(view);
  SendLeave(view);
}

TEST(ObjectEvents, EveryBuiltKindRunsItsMouseLists) {
  test::App();
  plat::ScopedManualClock clock;
  const uint8_t kinds[] = {kPanel, kGroupBox, kScrollBox, kButton, kImageButton, kImage, kBevel, kShape,
                           kBalloon, kNote, kFadeButton, kLabel, kText, kSimpleText, kLink, kTextBox,
                           kListBox, kEdit, kCheckBox, kRadioButton};
  for (uint8_t kind : kinds) {
    SCOPED_TRACE(ObjectTypeName(kind));
    RecordingUiScope ui;
    test::Page page({kind});
    MarkAll(*page.objects[0]);
    if (auto *box = dynamic_cast<CheckControl *>(page.objects[0]->control.get())) box->caption = "Box";
    page.window->RebuildViews();
    QWidget *view = page.View(0);
    ASSERT_NE(view, nullptr);
    Play(view);
    EXPECT_EQ(Marks(ui), "down up click double enter leave");
  }
}

TEST(ObjectEvents, DesignModeRunsNothing) {
  test::App();
  const RuntimeGlobals saved = Globals();
  Globals().isDesigner = true;
  RecordingUiScope ui;
  {
    test::Page page({kPanel, kButton, kCheckBox});
    for (AuObject *o : page.objects) MarkAll(*o);
    page.window->RebuildViews();
    for (int i = 0; i < 3; ++i) Play(page.View(i));
  }
  Globals() = saved;
  EXPECT_EQ(Marks(ui), "");
}

TEST(ObjectEvents, DisabledObjectsAndTheRightButton) {
  test::App();
  RecordingUiScope ui;
  test::Page page({kPanel, kPanel});
  MarkAll(*page.objects[0]);
  MarkAll(*page.objects[1]);
  page.window->RebuildViews();
  // A disabled object: no enter, leave or press lists (its release still runs OnMouseUp).
  QWidget *off = page.View(0);
  off->setEnabled(false);
  SendEnter(off);
  SendMouse(off, QEvent::MouseButtonPress, Qt::LeftButton, {7, 8}, Qt::LeftButton);
  SendLeave(off);
  EXPECT_EQ(Marks(ui), "");
  EXPECT_EQ(page.window->dragOriginX, 7);  // the press point is taken all the same
  // The right button: no OnMouseDown, the drag origin stays.
  SendMouse(page.View(1), QEvent::MouseButtonPress, Qt::RightButton, {30, 40}, Qt::RightButton);
  SendMouse(page.View(1), QEvent::MouseButtonRelease, Qt::RightButton, {30, 40});
  EXPECT_EQ(Marks(ui), "");
  EXPECT_EQ(page.window->dragOriginX, 7);
  EXPECT_EQ(page.window->dragOriginY, 8);
}

TEST(ObjectEvents, LabelMouseAlpha) {
  test::App();
  plat::ScopedManualClock clock;
  test::Page page({kLabel});
  auto &label = page.Control<LabelControl>(0);
  label.fade.alpha = 100;
  label.fade.mouseAlphaEnabled = true;
  label.fade.mouseOverAlpha = 80;
  label.fade.mouseDownAlpha = 50;
  page.window->RebuildViews();
  auto *view = dynamic_cast<FadeTextBase *>(page.View(0));
  ASSERT_NE(view, nullptr);
  SendEnter(view);
  EXPECT_EQ(view->fade().target(), 80);
  SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(view->fade().target(), 50);
  SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
  EXPECT_EQ(view->fade().target(), 80);
  SendLeave(view);
  EXPECT_EQ(view->fade().target(), 100);
}

TEST(ObjectEvents, TitleBarObjectDragsTheWindow) {
  test::App();
  test::Page page({kPanel, kPanel});
  page.objects[0]->windowTitleBar = true;
  page.window->move(100, 100);
  const QPoint start = page.window->pos();
  for (int i = 0; i < 2; ++i) {
    SendMouse(page.View(i), QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
    SendMouse(page.View(i), QEvent::MouseMove, Qt::NoButton, {30, 25}, Qt::LeftButton);
    SendMouse(page.View(i), QEvent::MouseButtonRelease, Qt::LeftButton, {30, 25});
  }
  // Only the title-bar object moved the window, by the pointer's offset from the press.
  EXPECT_EQ(page.window->pos(), start + QPoint(20, 15));
}

TEST(ObjectEvents, CloseOnClickRunsOnClickFirst) {
  test::App();
  plat::ScopedManualClock clock;
  RecordingUiScope ui;
  test::Page page({kPanel});
  Mark(page.objects[0]->onClick, "click");
  page.window->RebuildViews();
  page.window->closeOnClick = 1;
  QTest::mouseClick(page.View(0), Qt::LeftButton, {}, {5, 5});
  EXPECT_EQ(Marks(ui), "click");
  EXPECT_TRUE(page.window->isVisible());
  test::Step(clock, 10);
  EXPECT_FALSE(page.window->isVisible());
}

}  // namespace
}  // namespace autorun
