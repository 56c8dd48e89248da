// Actions on the objects of a page, run through the page window's object-action entry as a table,
// the fade swap of a visible fading figure on the manual clock, the selection list of an image
// button, and the login checks of Edit, UserPassword and CheckBox objects, with SubmitLogin and
// SubmitLoginPage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextEdit>

#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/login_check.h"
#include "autorun/text_controls.h"
#include "autorun/ui/figure_views.h"
#include "autorun/ui/object_actions.h"
#include "figure_page.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

std::unique_ptr<AuAction> Action(uint8_t kind, std::string param1, std::string param2, uint8_t option = 0, int32_t value = 0) {
  auto a = std::make_unique<AuAction>();
  a->actionType = kind;
  a->param1 = std::move(param1);
  a->param2 = std::move(param2);
  a->option = option;
  a->value = value;
  return a;
}

Picture Png(QColor colour) {
  QImage image(8, 6, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {"TPNGObject", {bytes.begin(), bytes.end()}};
}

class ObjectActions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
  }
  void TearDown() override { ResetGlobals(); }
  RecordingUiScope ui;
};

TEST_F(ObjectActions, ChangeObjectsOfThePage) {
  TempFolder project;
  Globals().projectDir = project.path();
  const Picture red = Png(Qt::red);
  WriteFile(project / "red.png", red.bytes);
  // Objects are named by kind and position, so the six objects become Button0, Shape1, Balloon2,
  // Image3, ImageButton4 and Note5, which are the names the actions below target.
  test::Page page({kButton, kShape, kBalloon, kImage, kImageButton, kNote});
  // There are two panels, indexes 0 and 1, so "Panel[2]" in the table names one past the last
  // panel.
  page.window->page().statusPanels = {StatusPanel{0, "one", 50}, StatusPanel{0, "two", 50}};
  // The shape, balloon and note have fade switched off, so a change of text, colour or alpha shows
  // at once instead of after a fade on the clock.
  page.Control<ShapeControl>(1).fade.fade = false;  // no fade: changes show at once
  page.Control<BalloonControl>(2).fade.fade = false;
  page.Control<NoteControl>(5).fade.fade = false;
  // Changed() is called after the fade settings were written directly, so the views take up the
  // new settings before any action runs.
  for (int i : {1, 2, 5}) page.Control<NotifyingControl>(i).Changed();
  auto font = std::make_unique<Font>();
  font->name = "Tahoma";
  font->size = 14;
  // In Action, param2 names the target object, and the font travels in the action's own font
  // member instead of in the params.
  auto withFont = Action(20, "", "Button0");
  withFont->font = std::move(font);
  auto withPicture = Action(18, "", "Image3");
  withPicture->picture = std::make_unique<Picture>(red);
  auto &shape = page.Control<ShapeControl>(1);
  auto &balloon = page.Control<BalloonControl>(2);
  auto &image = page.Control<ImageControl>(3);
  struct Case {
    const char *what;
    std::unique_ptr<AuAction> action;
    std::function<bool()> holds;
  };
  // The cases run in order on one page, and later ones rely on earlier ones. The panel case checks
  // that panel 1 still reads "status", the missing-target case that the shape keeps "Shape text",
  // and "no picture" and "show" undo the picture and the hide before them.
  Case cases[] = {
      {"text of a button", Action(17, "Press", "Button0"),
       [&] { return static_cast<QPushButton *>(page.View(0))->text() == "Press"; }},
      {"text of a shape without fade", Action(17, "Shape text", "Shape1"), [&] { return shape.text == "Shape text"; }},
      {"text of a note", Action(17, "Note text", "Note5"), [&] { return page.Control<NoteControl>(5).text == "Note text"; }},
      {"text of an image button", Action(17, "Image text", "ImageButton4"),
       [&] { return page.Control<ImageButtonControl>(4).caption == "Image text"; }},
      {"second status-bar panel", Action(17, "status", "StatusBar - Panel[1]"),
       [&] { return page.window->page().statusPanels[1].text == "status"; }},
      {"a panel beyond the last changes nothing", Action(17, "nothing", "StatusBar - Panel[2]"),
       [&] { return page.window->page().statusPanels[0].text == "one" && page.window->page().statusPanels[1].text == "status"; }},
      {"a missing target changes nothing", Action(17, "nothing", "Nobody"), [&] { return shape.text == "Shape text"; }},
      {"font of a button", std::move(withFont), [&] { return page.View(0)->font().family() == "Tahoma"; }},
      {"balloon colour redraws its face", Action(21, "", "Balloon2", 0, 0x000000FF),
       [&] { return (static_cast<FaceView *>(page.View(2))->Shown().pixel(50, 20) & 0xFFFFFF) == 0xFF0000u; }},
      {"picture of an image", std::move(withPicture), [&] { return image.picture == red; }},
      {"no picture empties it", Action(18, "", "Image3"), [&] { return image.picture.Empty(); }},
      {"file of an image", Action(19, "red.png", "Image3"), [&] { return image.picture.bytes == red.bytes; }},
      {"file of a shape", Action(19, "red.png", "Shape1"), [&] { return shape.image.bytes == red.bytes; }},
      {"hide", Action(23, "", "Balloon2", 0), [&] { return !page.View(2)->isVisible() && !balloon.visible; }},
      {"show", Action(23, "", "Balloon2", 1), [&] { return page.View(2)->isVisible(); }},
      {"disable", Action(22, "", "ImageButton4", 0), [&] { return !page.View(4)->isEnabled(); }},
      {"alpha held to 100", Action(24, "", "Shape1", 0, 250), [&] { return static_cast<FaceView *>(page.View(1))->fade().target() == 100; }},
      {"alpha", Action(24, "", "Shape1", 0, 40), [&] { return static_cast<FaceView *>(page.View(1))->fade().current() == 40; }},
  };
  // SCOPED_TRACE labels any failure with the case description, since all cases share these two
  // checks.
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The entry answers true for each of these actions, even when the target is missing or the
    // panel is out of range. So true means the kind was handled as an object action, not that
    // anything changed.
    EXPECT_TRUE(ExecuteObjectAction(*page.window, *c.action));
    EXPECT_TRUE(c.holds());
  }
  EXPECT_FALSE(ExecuteObjectAction(*page.window, *Action(9, "", "")));  // not an object action
  // Missing targets and out-of-range panels are dropped silently, without a message to the user.
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

// On a visible figure with fade on, a text change waits for the old face to fade out. The new text
// goes in at alpha 0, and then the face fades back in. All of this is driven by the manual clock.
TEST_F(ObjectActions, VisibleFadingFigureSwapsItsTextBehindAFade) {
  plat::ScopedManualClock clock;
  test::Page page({kBalloon, kShape});
  auto &balloon = page.Control<BalloonControl>(0);
  auto *view = static_cast<FaceView *>(page.View(0));
  for (int i = 0; i < 5; ++i) test::Step(clock, 10);  // the window starts (and fades in, moving the clock)
  ASSERT_EQ(view->fade().current(), 100);
  // The action returns before the swap; the old text stays until the fade reaches 0.
  ExecuteObjectAction(*page.window, *Action(17, "Second", "Balloon0"));
  EXPECT_EQ(balloon.text, "New Balloon");  // the old text fades out first
  // After five 25 ms steps the alpha has gone from 100 to 50, which is 10 per step. Five more
  // steps bring it to 0, and the next step makes the swap.
  test::Step(clock, 25, 5);
  EXPECT_EQ(view->fade().current(), 50);
  EXPECT_EQ(balloon.text, "New Balloon");
  test::Step(clock, 25, 5);
  EXPECT_EQ(view->fade().current(), 0);
  test::Step(clock, 25);
  EXPECT_EQ(balloon.text, "Second");  // swapped at 0, then the new one fades in
  // The swap clears the pending change, so nothing is left to apply when the fade-in ends.
  EXPECT_FALSE(balloon.pending.Any());
  test::Step(clock, 25, 10);
  EXPECT_EQ(view->fade().current(), 100);
  // A figure faded out to 0 changes at once.
  auto *shapeView = static_cast<FaceView *>(page.View(1));
  // Alpha 0 starts a fade-out on the shape; the ten steps let it reach 0 before the text action.
  ExecuteObjectAction(*page.window, *Action(24, "", "Shape1", 0, 0));
  test::Step(clock, 25, 10);
  ASSERT_EQ(shapeView->fade().current(), 0);
  ExecuteObjectAction(*page.window, *Action(17, "At once", "Shape1"));
  EXPECT_EQ(page.Control<ShapeControl>(1).text, "At once");
}

// Covers the text kinds. A Label swaps its caption behind a fade. A Text at alpha 0 changes at
// once and splits its lines at CR LF. The TextBox takes files, and fonts and colours apply to the
// plain texts.
TEST_F(ObjectActions, TextKinds) {
  plat::ScopedManualClock clock;
  TempFolder project;
  Globals().projectDir = project.path();
  WriteFile(project / "notes.txt", {'o', 'n', 'e', '\n', 't', 'w', 'o', '\n'});
  test::Page page({kLabel, kText, kTextBox, kSimpleText});
  for (int i = 0; i < 5; ++i) test::Step(clock, 10);  // the window starts
  auto &label = page.Control<LabelControl>(0);
  auto *labelView = static_cast<FadeTextBase *>(page.View(0));
  ASSERT_GT(labelView->fade().current(), 0);
  // A visible Label with Fade on fades the old caption out, then shows the new one.
  ExecuteObjectAction(*page.window, *Action(17, "Hello", "Label0"));
  EXPECT_EQ(label.caption, "New Label");
  // Eleven 25 ms steps cover the fade-out and the swap; until then the old caption "New Label"
  // stays.
  test::Step(clock, 25, 11);
  EXPECT_EQ(label.caption, "Hello");
  // A Text faded out to 0 changes at once.
  page.Control<TextControl>(1).fade.fade = false;
  auto *textView = static_cast<FadeTextBase *>(page.View(1));
  // Fade is switched off on both the control and the view's own fade parameters, so the alpha-0
  // action lands immediately instead of stepping down.
  textView->fade().params.fade = false;
  ExecuteObjectAction(*page.window, *Action(24, "", "Text1", 0, 0));
  EXPECT_EQ(textView->fade().current(), 0);
  ExecuteObjectAction(*page.window, *Action(17, "a\r\nb", "Text1"));
  EXPECT_EQ(page.Control<TextControl>(1).text.lines, "a\r\nb");
  // The stored text keeps "\r\n", while the view shows it as separate lines.
  EXPECT_EQ(textView->Lines(), QStringList({"a", "b"}));
  // The text box takes texts and files; a missing file changes nothing.
  auto *box = qobject_cast<QTextEdit *>(page.View(2));
  ASSERT_NE(box, nullptr);
  ExecuteObjectAction(*page.window, *Action(17, "shown", "TextBox2"));
  EXPECT_EQ(box->toPlainText(), "shown");
  ExecuteObjectAction(*page.window, *Action(19, "notes.txt", "TextBox2"));
  // The file holds "one\ntwo\n", and the box stores it with each line ending turned into "\r\n".
  EXPECT_EQ(page.Control<TextBoxControl>(2).text, "one\r\ntwo\r\n");
  ExecuteObjectAction(*page.window, *Action(19, "missing.txt", "TextBox2"));
  EXPECT_EQ(page.Control<TextBoxControl>(2).text, "one\r\ntwo\r\n");
  // Fonts and colours of the plain texts.
  auto font = Action(20, "", "SimpleText3");
  font->font = std::make_unique<Font>();
  font->font->size = 20;
  ExecuteObjectAction(*page.window, *font);
  EXPECT_EQ(page.Control<SimpleTextControl>(3).font.size, 20);
  ExecuteObjectAction(*page.window, *Action(21, "", "TextBox2", 0, 0x000000FF));
  // The colour value 0x000000FF reads as red, so the low byte is the red channel; it becomes the
  // Base colour of the text box's palette.
  EXPECT_EQ(box->palette().color(QPalette::Base), QColor(255, 0, 0));
}

// The select action names the image button in param1, not param2. Its select list runs only while
// the button is down, so the pass with down false must show nothing.
TEST_F(ObjectActions, SelectActionsOfADownImageButton) {
  test::Page page({kImageButton});
  auto &button = page.Control<ImageButtonControl>(0);
  button.selectActions.push_back(Action(42, "hello", "title"));
  for (bool down : {false, true}) {
    button.down = down;
    ui.messages.clear();
    ExecuteObjectAction(*page.window, *Action(32, "ImageButton0", ""));
    // The message action shows its param2 as the title and its param1 as the text, which is
    // recorded as "title: hello".
    EXPECT_EQ(ui.Texts(), down ? "title: hello\n" : "");
  }
}

// A check box takes a caption like other texts, can be checked and unchecked by actions, and runs
// its select list when the select action names it.
TEST_F(ObjectActions, SelectionActionsOfACheckBox) {
  test::Page page({kCheckBox});
  auto &box = page.Control<CheckControl>(0);
  box.selectActions.push_back(Action(42, "hello", "title"));
  ExecuteObjectAction(*page.window, *Action(17, "Agree", "CheckBox0"));
  EXPECT_EQ(box.caption, "Agree");
  ExecuteObjectAction(*page.window, *Action(46, "", "CheckBox0"));
  EXPECT_TRUE(box.checked);
  ExecuteObjectAction(*page.window, *Action(32, "CheckBox0", ""));
  EXPECT_EQ(ui.Texts(), "title: hello\n");
  ExecuteObjectAction(*page.window, *Action(47, "", "CheckBox0"));
  EXPECT_FALSE(box.checked);
}

// Adds an input object of kind (its real control) below parent.
template <typename T>
T &AddInput(AuObject &parent, uint8_t kind, const std::string &name) {
  // The new object is empty; only its kind and name are set before its control is built under the
  // parent's control.
  auto object = NewAuObject();
  object->objectType = kind;
  object->name = name;
  EXPECT_TRUE(CreateObjectControl(*object, parent.control.get(), nullptr, nullptr));
  // The cast relies on the caller passing the kind whose control type is T. The reference stays
  // valid after the move below, because moving the unique_ptr into the parent's children does not
  // move the object itself.
  T &control = static_cast<T &>(*object->control);
  parent.children.push_back(std::move(object));
  return control;
}

// CheckLogin walks the whole tree, including objects nested in a group. Every object with a rule
// must accept, and the first one that refuses decides the answer and the message.
TEST_F(ObjectActions, LoginChecks) {
  AuObject root;
  auto group = NewAuObject();
  group->name = "Box";
  AuObject &box = *group;
  root.children.push_back(std::move(group));
  auto &user = AddInput<UserPasswordControl>(box, kUserPassword, "User");
  // The list holds "user,password" lines separated by CR LF. Three retries are allowed, then the
  // messages and titles for retry and final failure follow, and the fail count starts at 0.
  user.rule = {"guest,secret\r\nadmin,Pa55", 3, "Try again", "Login", "Go away", "Login", 0};
  auto &agree = AddInput<CheckControl>(root, kCheckBox, "Agree");
  agree.rule = {true, "Please agree", "Terms"};

  struct Step {
    const char *entry;
    int result;
    const char *message;  // "" for none
  };
  // The first three wrong entries raise the fail count to 3 and may still be retried. The fourth
  // goes past the three allowed retries and fails for good. The right entry then passes the user
  // check, but the unticked check box refuses.
  const Step steps[] = {
      {"guest,wrong", kLoginRetry, "Login: Try again"}, {"guest,", kLoginRetry, "Login: Try again"},
      {",secret", kLoginRetry, "Login: Try again"},            {"admin,Pa55x", kLoginFailed, "Login: Go away"},
      {"admin,Pa55", kLoginRetry, "Terms: Please agree"},  // the first object passes, the box refuses
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.entry);
    ui.messages.clear();
    const std::string entry = s.entry;
    // The entry is split at the first comma. With no comma, the whole entry is the user and the
    // password is empty.
    user.userText = entry.substr(0, entry.find(','));
    user.passwordText = entry.find(',') == std::string::npos ? "" : entry.substr(entry.find(',') + 1);
    EXPECT_EQ(CheckLogin(root), s.result);
    // Each refusal shows exactly one message, titled by the refusing rule.
    EXPECT_EQ(ui.Texts(), std::string(s.message) + "\n");
  }
  agree.checked = true;
  EXPECT_EQ(CheckLogin(root), kLoginPassed);
  // Passing does not reset the fail count. The check box's refusal did not add to it, so it stays
  // at the four user failures.
  EXPECT_EQ(user.rule.failCount, 4);

  // AllowRetry 0 never fails for good; an empty message refuses silently.
  user.rule.allowRetry = 0;
  user.rule.retryMessage.clear();
  user.userText = "nobody";
  ui.messages.clear();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(CheckLogin(root), kLoginRetry);
  EXPECT_TRUE(ui.messages.empty());
  // An empty list is not checked; a blank line accepts nothing.
  EXPECT_FALSE(EntryInList("a\r\n\r\nb", ""));
  EXPECT_TRUE(EntryInList("a\r\n\r\nb", "b"));
  EXPECT_FALSE(EntryInList("abc", "ab"));
}

// SubmitLogin checks the objects under the group box named in param1. It runs the then list on a
// pass and the else list on a final failure, and runs neither on a refusal that may be retried.
TEST_F(ObjectActions, SubmitLoginRunsThenOrElse) {
  test::Page page({kGroupBox});
  AuObject &box = *page.objects[0];
  auto &edit = AddInput<EditControl>(box, kEdit, "Code");
  edit.rule.needInputText = "1234";
  // One retry is allowed. So "1111" is a retry that runs no list, "2222" is the second failure and
  // runs the else list, and "1234" passes.
  edit.rule.allowRetry = 1;
  edit.rule.retryMessage.clear();
  edit.rule.failedMessage.clear();
  auto submit = Action(35, "GroupBox0", "");
  submit->thenActions.push_back(Action(42, "then", ""));
  for (int i = 0; i < 2; ++i) submit->elseActions.push_back(Action(42, "else", ""));
  struct Case {
    const char *entry;
    const char *shown;  // the messages of the list that ran
  };
  const Case cases[] = {{"1111", ""}, {"2222", ": else\n: else\n"}, {"1234", ": then\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    edit.SetText(c.entry);
    // The debug capture records log output during the submit, so the check below can prove the
    // typed entry never appears in it.
    plat::DebugCapture capture;
    ui.messages.clear();
    ExecuteObjectAction(*page.window, *submit);
    EXPECT_EQ(ui.Texts(), c.shown);
    EXPECT_FALSE(capture.Contains(c.entry));  // entries never reach the log
  }
  // SubmitLoginPage: a refusal that may be retried keeps the window open; a pass sets the result
  // and closes it 10 ms later.
  plat::ScopedManualClock clock;
  // loginResult is reset so the pass below has to set it again.
  page.window->loginResult = false;
  // With no retry limit, the wrong entry can only be a retry, which must leave the window open
  // with timer4 off.
  edit.rule.allowRetry = 0;
  edit.SetText("0000");
  ExecuteObjectAction(*page.window, *Action(34, "", ""));
  EXPECT_FALSE(page.window->loginResult);
  EXPECT_FALSE(page.window->timer4.Enabled());
  edit.SetText("1234");
  ExecuteObjectAction(*page.window, *Action(34, "", ""));
  EXPECT_TRUE(page.window->loginResult);
  EXPECT_TRUE(page.window->timer4.Enabled());
}

}  // namespace
}  // namespace autorun
