// The designer's main window, design surface and project life cycle, offscreen: the window is
// made over a project in a temporary folder as the program does in designer mode, and driven by
// its commands, the mouse on the surface and the keyboard sink.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/designer_run.h"
#include "autorun/designer/file_drop.h"
#include "autorun/designer/files_tree.h"
#include "autorun/designer/main_window.h"
#include "autorun/container_controls.h"
#include "autorun/figure_controls.h"
#include "autorun/media_controls.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/version_info.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;
using test::Deliver;

// Answers the questions in order (Cancel once the list is used up) and records them.
struct AnsweringUi : RecordingUiScope {
  Answer Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon) override {
    asked.push_back(title + ": " + text);
    if (answers.empty()) return withCancel ? Answer::Cancel : Answer::No;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool OpenFile(const std::string &title, const std::string &, std::string &file) override {
    opened.push_back(title + " " + file);
    if (fileAnswer.empty()) return false;
    file = fileAnswer;
    return true;
  }
  std::deque<Answer> answers;
  std::vector<std::string> asked, opened;
  std::string fileAnswer;
};

// A data file without its scrambled header, which every save fills afresh with a random length;
// the first page's table entry (after its name "Page1") holds the body's offset, taken here
// relative to the end of the header.
std::vector<uint8_t> Body(const std::vector<uint8_t> &file) {
  auto i32 = [&](size_t at) {
    return at + 4 <= file.size() ? static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24) : 0u;
  };
  const size_t text = 12 + 4 * size_t{i32(8)};
  const size_t start = text + 4 + i32(text);
  if (start > file.size()) return {};
  std::vector<uint8_t> body(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
  const uint8_t entry[] = {5, 0, 0, 0, 'P', 'a', 'g', 'e', '1'};
  auto at = std::search(body.begin(), body.end(), std::begin(entry), std::end(entry));
  if (at == body.end() || body.end() - at < 13) return {};
  const size_t field = static_cast<size_t>(at - body.begin()) + 9;
  const uint32_t relative = i32(start + field) - static_cast<uint32_t>(start);
  for (int b = 0; b < 4; ++b) body[field + static_cast<size_t>(b)] = static_cast<uint8_t>(relative >> (8 * b));
  return body;
}

QTreeWidgetItem *Child(QTreeWidgetItem *node, int i) { return node ? node->child(i) : nullptr; }
std::string Text(const QTreeWidgetItem *node) { return node ? node->text(0).toStdString() : "<none>"; }

class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    ResetProject(false);
    Globals().isDesigner = true;
    Globals().projectDir = folder.path();
    fs::create_directory(folder / "app");
    Globals().appDir = folder / "app";
  }
  void TearDown() override {
    window.reset();
    ResetProject(false);
    ResetGlobals();
  }

  // The designer as the program starts it: the project loaded (or none), then the window shown.
  void Start() {
    window = std::make_unique<DesignerMainWindow>();
    window->programPath = plat::ProgramFile("autorun");
    Globals().appVersionText = GetFileVersionText(window->programPath);
    window->resize(1200, 800);
    window->show();
    Deliver();
  }

  // A saved project of two pages: Page1 with a panel holding a group box, Page2 (the splash page)
  // with a scroll box.
  void WriteTwoPageProject() {
    PageForm form;
    ResetProject(true, &form);
    ResetPage(form, "Page1");
    AuObject *panel = CreateObjectAt(&form.rootObject, kPanel, 10, &form, 10);
    CreateObjectAt(panel, kGroupBox, 5, &form, 5);
    ASSERT_TRUE(StorePage(form, *Project().pages[0]));
    auto second = std::make_unique<FormData>();
    second->name = "Page2";
    ResetPage(form, "Page2");
    CreateObjectAt(&form.rootObject, kScrollBox, 50, &form, 60);
    ASSERT_TRUE(StorePage(form, *second));
    Project().pages.push_back(std::move(second));
    Project().splashScreen = "Page2";
    Project().applicationTitle = "Two Pages";
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
    ResetProject(false);
    Globals().projectModified = false;
  }

  // The designer started on the empty folder, which becomes a new one-page project.
  bool OpenNewProject() {
    Start();
    ui.answers = {Answer::Yes};
    return window->OpenProjectFolder(folder.path()) && window->CurrentPage() == 0;
  }

  DesignSurface &Surface() { return window->Surface(); }
  QWidget *Picture() { return Surface().Picture(); }
  AuObject &Root() { return window->LivePage().page().rootObject; }

  // Closes the designer and starts it again on the saved data file.
  void Reopen() {
    window.reset();
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
    Start();
  }

  // Places an object of kind from the palette with a click at x, y of the surface, then gives it
  // a size of 100 x 100.
  AuObject *Place(int kind, int x, int y) {
    window->PressPalette(kind);
    QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(x, y));
    AuObject *made = window->PrimaryObject();
    if (made) {
      ObjectBox box = BoxOf(*made);
      box.width = box.height = 100;
      SetBox(*made, box);
      Surface().RefreshDesignSurface();
    }
    return made;
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(Picture(), Qt::LeftButton, mods, from);
    QTest::mouseMove(Picture(), to);
    QTest::mouseRelease(Picture(), Qt::LeftButton, mods, to);
  }

  QApplication &app = test::App();
  TempFolder folder;
  AnsweringUi ui;
  std::unique_ptr<DesignerMainWindow> window;
};

TEST_F(DesignerTest, TreeListsPagesAndObjectsAndLoadsAPageWhenItsObjectIsChosen) {
  WriteTwoPageProject();
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
  Start();
  EXPECT_EQ(window->windowTitle().toStdString(), "Cantiva Studio");
  QTreeWidgetItem *project = window->ProjectNode();
  EXPECT_EQ(Text(project), "Two Pages");
  ASSERT_EQ(project->childCount(), 2);
  EXPECT_EQ(Text(Child(project, 0)), "Page1 [Main]");
  EXPECT_EQ(Text(Child(project, 1)), "Page2 [SplashScreen]");
  EXPECT_EQ(Text(Child(Child(project, 0), 0)), "Panel1");
  EXPECT_EQ(Text(Child(Child(Child(project, 0), 0), 0)), "GroupBox1");
  EXPECT_EQ(Text(Child(Child(project, 1), 0)), "ScrollBox1");
  EXPECT_EQ(window->CurrentPage(), 0);
  EXPECT_TRUE(Surface().isVisible());
  EXPECT_FALSE(window->IsProjectModified());

  // An object of a page not loaded: the page loads first, then the object is marked.
  window->Tree()->setCurrentItem(Child(Child(project, 1), 0));
  EXPECT_EQ(window->CurrentPage(), 1);
  AuObject *box = window->PrimaryObject();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->name, "ScrollBox1");
  EXPECT_TRUE(box->selected);
  EXPECT_EQ(BoxOf(*box).left, 50);

  // The project node hides the surface.
  window->Tree()->setCurrentItem(project);
  EXPECT_FALSE(Surface().isVisible());
}


TEST_F(DesignerTest, PaletteObjectPlacedByMouseSelectedMovedAndResized) {
  ASSERT_TRUE(OpenNewProject());
  AuObject *panel = Place(kPanel, 100, 100);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->name, "Panel1");
  EXPECT_EQ(window->PaletteKind(), -1);  // Select is down again after every creation
  EXPECT_TRUE(panel->selected);
  EXPECT_EQ(Text(Child(window->PageNode(0), 0)), "Panel1");
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{100, 100, 100, 100}));
  EXPECT_TRUE(window->PageModified());

  // Moved by its body, then resized by its bottom-right and top-left handles.
  Drag({150, 150}, {170, 165});
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{120, 115, 100, 100}));
  Drag({220, 215}, {250, 235});
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{120, 115, 130, 120}));
  Drag({120, 115}, {130, 120});
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{130, 120, 120, 115}));
  // The snapshot shows the panel where its record says, with its handles.
  const QImage shot = Surface().Rendered();
  EXPECT_EQ(shot.pixelColor(190, 120).rgb(), QColor(128, 128, 128).rgb());  // the top-middle handle

  // A click on empty space drops the marks; an object inside the panel is picked, not the panel.
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(20, 400));
  EXPECT_FALSE(panel->selected);
  EXPECT_EQ(window->PrimaryObject(), nullptr);
  AuObject *button = Place(kButton, 140, 130);  // into the panel: a container under the point
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(panel->children.size(), 1u);
  EXPECT_EQ(panel->children[0].get(), button);
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(20, 400));
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(Surface().SurfaceOrigin(*button) + QPoint(3, 3)));
  EXPECT_TRUE(button->selected);
  EXPECT_FALSE(panel->selected);
  EXPECT_EQ(window->PrimaryObject(), button);
}

TEST_F(DesignerTest, DragRulesOfTheGrid) {
  ASSERT_TRUE(OpenNewProject());
  AuObject *panel = Place(kPanel, 100, 100);
  ASSERT_NE(panel, nullptr);
  Globals().snapToGrid = true;
  Globals().gridSizeX = Globals().gridSizeY = 8;
  // Under one step nothing moves; 13 pixels move 8 and the rest counts toward the next step.
  QTest::mousePress(Picture(), Qt::LeftButton, {}, {150, 150});
  QTest::mouseMove(Picture(), {155, 150});
  EXPECT_EQ(BoxOf(*panel).left, 100);
  QTest::mouseMove(Picture(), {163, 150});
  EXPECT_EQ(BoxOf(*panel).left, 108);
  QTest::mouseMove(Picture(), {166, 150});
  EXPECT_EQ(BoxOf(*panel).left, 116);
  QTest::mouseRelease(Picture(), Qt::LeftButton, {}, {166, 150});
  // Moved far outside: one grid step stays inside. Resized below one step: exactly one step.
  const int w = Picture()->width(), h = Picture()->height();
  Drag({166, 150}, {166 + 3000, 150 + 3000});
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{w - 8, h - 8, 100, 100}));
  Drag({w - 8, h - 8}, {w - 8 + 200, h - 8 + 200});
  EXPECT_EQ(BoxOf(*panel), (ObjectBox{w - 8, h - 8, 8, 8}));
}

TEST_F(DesignerTest, HandleZonesAndDeltasAsTables) {
  // Object at 10, 20 of 40 x 30: the eight handles, overlaps going to the higher code.
  struct Hit { int x, y, code; };
  for (const Hit &h : std::vector<Hit>{{10, 20, 1}, {6, 16, 1}, {30, 20, 2}, {50, 20, 3}, {45, 16, 3}, {50, 35, 4},
                                       {50, 50, 5}, {53, 53, 5}, {30, 50, 6}, {10, 50, 7}, {10, 35, 8}, {30, 35, 0},
                                       {54, 20, 0}}) {
    EXPECT_EQ(HandleHit(10, 20, 40, 30, h.x, h.y), h.code) << h.x << "," << h.y;
  }
  // A tiny object: every zone overlaps, the highest code wins.
  EXPECT_EQ(HandleHit(0, 0, 2, 2, 1, 1), 8);
  struct Case { int code, dx, dy; ObjectBox after; };
  for (const Case &c : std::vector<Case>{{0, 5, -3, {105, 97, 50, 40}}, {1, 5, 4, {105, 104, 45, 36}},
                                         {2, 5, 4, {100, 104, 50, 36}}, {3, 5, 4, {100, 104, 55, 36}},
                                         {4, 5, 4, {100, 100, 55, 40}}, {5, 5, 4, {100, 100, 55, 44}},
                                         {6, 5, 4, {100, 100, 50, 44}}, {7, 5, 4, {105, 100, 45, 44}},
                                         {8, 5, 4, {105, 100, 45, 40}}, {4, -60, 0, {100, 100, 8, 40}},
                                         {0, -1000, 0, {-42, 100, 50, 40}}, {0, 1000, 1000, {392, 292, 50, 40}}}) {
    AuObject object;
    SetBox(object, {100, 100, 50, 40});
    ApplyDragDelta(object, c.code, c.dx, c.dy, 400, 300, 8, 8);
    EXPECT_EQ(BoxOf(object), c.after) << "code " << c.code << " by " << c.dx << "," << c.dy;
  }
}

TEST_F(DesignerTest, AlignCommandsAsATable) {
  ASSERT_TRUE(OpenNewProject());
  struct Case { const char *command; ObjectBox other; };
  // Reference 40, 50, 100 x 60; the other object 22 x 13 starts at 300, 200.
  for (const Case &c : std::vector<Case>{{"Align Left", {40, 200, 22, 13}},
                                         {"Align Right", {118, 200, 22, 13}},
                                         {"Align Center (horizontal)", {79, 200, 22, 13}},
                                         {"Align Top", {300, 50, 22, 13}},
                                         {"Align Bottom", {300, 97, 22, 13}},
                                         {"Align Center (vertical)", {300, 74, 22, 13}}}) {
    AuObject *reference = CreateObjectAt(&Root(), kImage, 0, &window->LivePage().page(), 0);
    AuObject *other = CreateObjectAt(&Root(), kImage, 0, &window->LivePage().page(), 0);
    SetBox(*reference, {40, 50, 100, 60});
    SetBox(*other, {300, 200, 22, 13});
    other->locked = true;  // locked objects are aligned too
    window->SyncObjectNodes(window->PageNode(0), Root());
    window->SelectNode(static_cast<QTreeWidgetItem *>(reference->treeNode), false);
    other->selected = true;
    window->UpdateEditMenu();
    ASSERT_TRUE(window->Command(c.command)->isEnabled()) << c.command;
    window->SetPageModified(false);
    window->Command(c.command)->trigger();
    EXPECT_EQ(BoxOf(*other), c.other) << c.command;
    EXPECT_EQ(BoxOf(*reference), (ObjectBox{40, 50, 100, 60}));
    EXPECT_TRUE(window->PageModified());
    // Delete removes the marked siblings only.
    window->DeleteCommand();
    EXPECT_TRUE(Root().children.empty());
  }
  // With one marked object the align commands are off.
  AuObject *alone = CreateObjectAt(&Root(), kImage, 0, &window->LivePage().page(), 0);
  window->SyncObjectNodes(window->PageNode(0), Root());
  window->SelectNode(static_cast<QTreeWidgetItem *>(alone->treeNode), false);
  window->UpdateEditMenu();
  EXPECT_FALSE(window->Command("Align Left")->isEnabled());
  EXPECT_TRUE(window->Command("Delete")->isEnabled());
}


TEST_F(DesignerTest, CommandsOnMarksSplitterRefusalAndZOrder) {
  ASSERT_TRUE(OpenNewProject());
  // A splitter cannot go on the page (a Panel): the message, nothing made, Select down again.
  window->PressPalette(kSplitter);
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().title, "Add Splitter Object");
  EXPECT_TRUE(Root().children.empty());
  EXPECT_EQ(window->PaletteKind(), -1);

  AuObject *panel = Place(kPanel, 10, 10);
  AuObject *button = Place(kButton, 20, 20);  // inside the panel
  AuObject *image = Place(kImage, 300, 300);
  ASSERT_TRUE(panel && button && image);
  ASSERT_EQ(Root().children.size(), 2u);
  // Marks on two parents: Delete removes only the marked siblings of the selected object.
  button->selected = true;
  image->selected = true;
  window->DeleteCommand();
  ASSERT_EQ(Root().children.size(), 1u);
  EXPECT_EQ(Root().children[0].get(), panel);
  ASSERT_EQ(panel->children.size(), 1u);
  EXPECT_EQ(window->PageNode(0)->childCount(), 1);
  EXPECT_EQ(window->Tree()->currentItem(), window->PageNode(0));  // the deleted object's parent

  // Bring to Front on the last child and Send to Back on the first change nothing.
  AuObject *second = Place(kPanel, 300, 10);
  ASSERT_EQ(Root().children.size(), 2u);
  window->SetPageModified(false);
  window->Command("Bring to Front")->trigger();
  EXPECT_FALSE(window->PageModified());
  window->Command("Send to Back")->trigger();
  EXPECT_EQ(Root().children[0].get(), second);
  EXPECT_TRUE(window->PageModified());
  EXPECT_EQ(Text(Child(window->PageNode(0), 0)), "Panel2");
  window->SetPageModified(false);
  window->Command("Send to Back")->trigger();
  EXPECT_FALSE(window->PageModified());

  // Ctrl+arrow moves and Shift+arrow resizes the marks by one pixel; a locked object too.
  second->locked = true;
  QTest::keyClick(window->KeySink(), Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(window->KeySink(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(window->KeySink(), Qt::Key_Down);  // a plain arrow does nothing
  EXPECT_EQ(BoxOf(*second), (ObjectBox{301, 10, 100, 101}));
  // ...but the mouse does not move a locked object.
  Drag({350, 60}, {380, 90});
  EXPECT_EQ(BoxOf(*second), (ObjectBox{301, 10, 100, 101}));
}

TEST_F(DesignerTest, ProjectCreatedSavedClosedAndOpenedAgain) {
  WriteFile(folder / "app/Default.ico", {0, 0, 1, 0, 0, 0});
  ASSERT_TRUE(OpenNewProject());
  EXPECT_EQ(ui.asked.back(), "Information: Project file does not exist, create a new project?");
  EXPECT_TRUE(window->IsProjectModified());
  EXPECT_EQ(Text(window->PageNode(0)), "Page1 [Main]");
  ASSERT_NE(Place(kPanel, 40, 30), nullptr);
  ASSERT_TRUE(window->SaveProject()) << ui.Texts();
  EXPECT_FALSE(window->IsProjectModified());
  EXPECT_FALSE(FileExists(folder / "autorun._"));

  // The disc folder: the player (a copy of the program that plays the folder), the icon, the
  // start file, the designer's start folder and its recent list.
  const std::string player = folder / plat::LinuxProgramName("autorun.exe");
  const std::string inf = folder / "autorun.inf";
  const std::string infText = "[autorun]\r\nOPEN=AUTORUN.EXE\r\nICON=AUTORUN.ICO\r\nLABEL=CDROM\r\n";
  EXPECT_EQ(GetOriginalFilename(player), "autorun.exe   ");
  EXPECT_EQ(DecideModeOfProgram(player), RunMode::FolderPlayer);
  EXPECT_EQ(GetFileVersionText(player), Globals().appVersionText);
  EXPECT_EQ(ReadFile(folder / "autorun.ico"), ReadFile(folder / "app/Default.ico"));
  const std::vector<uint8_t> infBytes(infText.begin(), infText.end());
  EXPECT_EQ(ReadFile(inf), infBytes);
  EXPECT_EQ(ReadIniString(folder / "app/Cantiva.ini", "START", "DefaultPath", ""), folder.path());
  EXPECT_EQ(window->recent[0].folder, folder.path());
  const std::vector<uint8_t> saved = ReadFile(ProjectFilePath());

  // Saving with nothing changed writes no data file but brings the disc files back; an existing
  // start file keeps its other keys.
  fs::remove(player);
  WriteFile(inf, std::vector<uint8_t>{'[', 'x', ']', '\n', 'k', '=', '1', '\n', '[', 'A', 'U', 'T', 'O', 'R', 'U',
                                      'N', ']', '\n', 'L', 'A', 'B', 'E', 'L', '=', 'o', 'l', 'd', '\n'});
  const int64_t age = FileAge(ProjectFilePath());
  ASSERT_TRUE(window->SaveProject());
  EXPECT_EQ(FileAge(ProjectFilePath()), age);
  EXPECT_EQ(ReadFile(ProjectFilePath()), saved);
  EXPECT_TRUE(FileExists(player));
  EXPECT_EQ(ReadIniString(inf, "x", "k", ""), "1");
  EXPECT_EQ(ReadIniString(inf, "autorun", "LABEL", ""), "CDROM");
  EXPECT_EQ(ReadIniString(inf, "autorun", "OPEN", ""), "AUTORUN.EXE");

  // Closed (nothing to ask) and opened again: the same page, and saved again the same bytes.
  const size_t asked = ui.asked.size();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ui.asked.size(), asked);
  Reopen();
  EXPECT_EQ(Text(Child(window->PageNode(0), 0)), "Panel1");
  ASSERT_EQ(Root().children.size(), 1u);
  EXPECT_EQ(BoxOf(*Root().children[0]), (ObjectBox{40, 30, 100, 100}));
  window->SetProjectModified(true);
  window->Tree()->setCurrentItem(Child(window->PageNode(0), 0));
  window->SetPageModified(true);
  ASSERT_TRUE(window->SaveProject());
  EXPECT_EQ(Body(ReadFile(ProjectFilePath())), Body(saved));
  EXPECT_FALSE(Body(saved).empty());

  // Opening a folder without a data file and answering No leaves the project as it was.
  fs::create_directory(folder / "other");
  ui.answers = {Answer::No};
  EXPECT_FALSE(window->OpenProjectFolder(folder / "other"));
  EXPECT_EQ(Globals().projectDir, folder.path());
  EXPECT_EQ(window->PageNode(0)->childCount(), 1);
}

TEST_F(DesignerTest, ModifiedFlagsAndTheSavePrompt) {
  WriteTwoPageProject();
  const std::vector<uint8_t> before = ReadFile(ProjectFilePath());
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
  Start();
  auto modifiedIcon = [](QTreeWidgetItem *node) { return node->data(0, Qt::UserRole + 10).toBool(); };
  EXPECT_FALSE(window->IsProjectModified());
  EXPECT_FALSE(modifiedIcon(window->ProjectNode()));
  EXPECT_FALSE(modifiedIcon(window->PageNode(0)));

  window->Tree()->setCurrentItem(Child(window->PageNode(0), 0));  // Panel1
  QTest::keyClick(window->KeySink(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(window->PageModified());
  EXPECT_TRUE(modifiedIcon(window->PageNode(0)));
  EXPECT_TRUE(window->IsProjectModified());
  // Another page: the edited one is stored into its record and stays unsaved.
  window->Tree()->setCurrentItem(window->PageNode(1));
  EXPECT_EQ(window->CurrentPage(), 1);
  EXPECT_FALSE(window->PageModified());
  EXPECT_TRUE(modifiedIcon(window->PageNode(0)));
  EXPECT_TRUE(window->IsProjectModified());

  ui.answers = {Answer::Cancel};
  EXPECT_FALSE(window->close());
  EXPECT_EQ(ui.asked.back(), "Confirm: Save changes to project?");
  ui.answers = {Answer::No};
  EXPECT_TRUE(window->close());
  EXPECT_EQ(ReadFile(ProjectFilePath()), before);

  Reopen();
  window->Tree()->setCurrentItem(Child(window->PageNode(0), 0));
  const int height = BoxOf(*Root().children[0]).height;
  QTest::keyClick(window->KeySink(), Qt::Key_Down, Qt::ShiftModifier);
  ui.answers = {Answer::Yes};
  EXPECT_TRUE(window->close());
  EXPECT_NE(ReadFile(ProjectFilePath()), before);
  Reopen();
  EXPECT_EQ(BoxOf(*Root().children[0]).height, height + 1);
  EXPECT_FALSE(window->IsProjectModified());
}

TEST_F(DesignerTest, ReopenListFileChooserAndDisplayTexts) {
  ASSERT_TRUE(OpenNewProject());
  QMenu *reopen = window->Menu("Reopen");
  window->UpdateFileMenu();
  ASSERT_EQ(reopen->actions().size(), 1);
  EXPECT_EQ(reopen->actions()[0]->text().toStdString(), "(Empty)");
  EXPECT_FALSE(reopen->actions()[0]->isEnabled());
  window->recent[1] = {"gone", folder / "missing"};
  window->recent[3] = {"here", folder.path()};
  window->UpdateFileMenu();
  ASSERT_EQ(reopen->actions().size(), 1);
  EXPECT_EQ(reopen->actions()[0]->text().toStdString(), "3 " + folder.path());

  fs::create_directory(folder / "pics");
  WriteFile(folder / "pics/a.png", {1});
  struct Case { std::string start, chosen; bool ok; std::string path, dialogStart; };
  for (const Case &c : std::vector<Case>{
           {"pics\\old.png", folder / "pics/a.png", true, "/pics/a.png", folder / "pics/old.png"},
           {" \\ ", folder.path(), true, "/", folder.path() + "/"},
           {"x", "", false, "x", folder / "x"},                        // cancelled
           {"x", "/etc/hostname", false, "x", folder / "x"},            // outside: asked, No
           {"x", folder.path() + "x/a.png", false, "x", folder / "x"},  // a sibling folder is outside
       }) {
    ui.fileAnswer = c.chosen;
    ui.answers = {Answer::No};
    std::string path = c.start;
    EXPECT_EQ(window->SelectPictureFile(path), c.ok) << c.chosen;
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(ui.opened.back(), "Open " + c.dialogStart);
  }
  EXPECT_EQ(ui.asked.back(), "Copy file: The file you selected is not in CD-ROM base folder, copy it?");

  struct Colour { Color value; const char *name; };
  for (const Colour &c : std::vector<Colour>{{0x0000FF, "Red"}, {0xC0DCC0, "MoneyGreen"},
                                             {static_cast<Color>(0xFF00000F), "BtnFace"}, {0x123456, "Custom"}})
    EXPECT_EQ(ColorDisplayName(c.value), c.name);
  EXPECT_EQ(BoolText(true), "True");
  EXPECT_EQ(BoolText(false), "False");
  EXPECT_EQ(ObjectKindIcon(-1), -1);
  EXPECT_EQ(ObjectKindIcon(36), -1);
  EXPECT_NE(ObjectKindIcon(35), ObjectKindIcon(0));
}

TEST_F(DesignerTest, RubberBandCtrlClicksAndInactiveSheets) {
  ASSERT_TRUE(OpenNewProject());
  AuObject *a = Place(kPanel, 10, 10);
  AuObject *inner = Place(kGroupBox, 40, 40);  // inside a
  AuObject *b = Place(kPanel, 300, 300);
  ASSERT_TRUE(a && inner && b);
  ASSERT_EQ(a->children.size(), 1u);
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(250, 20));  // empty space: no marks

  // The band marks top-level objects only, and a touching edge counts.
  Drag({5, 5}, {60, 60});
  EXPECT_TRUE(a->selected);
  EXPECT_FALSE(inner->selected);
  EXPECT_FALSE(b->selected);
  EXPECT_EQ(window->PrimaryObject(), a);
  Drag({200, 200}, {300, 300});
  EXPECT_FALSE(a->selected);
  EXPECT_TRUE(b->selected);
  EXPECT_EQ(window->PrimaryObject(), b);

  // Ctrl+click toggles one object; marks under another parent are dropped.
  QTest::mouseClick(Picture(), Qt::LeftButton, Qt::ControlModifier, QPoint(12, 12));
  EXPECT_TRUE(a->selected);
  EXPECT_TRUE(b->selected);
  QTest::mouseClick(Picture(), Qt::LeftButton, Qt::ControlModifier, Surface().SurfaceOrigin(*inner) + QPoint(2, 2));
  EXPECT_TRUE(inner->selected);
  EXPECT_FALSE(a->selected);
  EXPECT_FALSE(b->selected);
  EXPECT_EQ(window->PrimaryObject(), inner);

  // Objects on a sheet that is not the notebook's active page are never hit.
  PageForm &page = window->LivePage().page();
  AuObject *notebook = CreateObjectAt(&Root(), kTabNotebook, 450, &page, 20);
  ASSERT_NE(notebook, nullptr);
  SetBox(*notebook, {450, 20, 200, 150});
  CreateObjectAt(notebook, kTabSheet, 0, &page, 0);
  AuObject *sheet2 = CreateObjectAt(notebook, kTabSheet, 0, &page, 0);
  AuObject *hidden = CreateObjectAt(sheet2, kPanel, 10, &page, 10);
  SetBox(*hidden, {10, 10, 50, 50});
  auto *control = dynamic_cast<TabNotebookControl *>(notebook->control.get());
  ASSERT_NE(control, nullptr);
  control->activeSheet = 0;
  window->SyncObjectNodes(window->PageNode(0), Root());
  Surface().RefreshDesignSurface();
  const QPoint onHidden = Surface().SurfaceOrigin(*hidden) + QPoint(5, 5);
  EXPECT_TRUE(Surface().VisibleObjectRect(*hidden).Empty());
  EXPECT_NE(Surface().ObjectAt(onHidden), hidden);
  // Choosing the object in the tree makes its sheet the active page.
  window->Tree()->setCurrentItem(static_cast<QTreeWidgetItem *>(hidden->treeNode));
  EXPECT_EQ(control->activeSheet, 1);
  EXPECT_EQ(Surface().ObjectAt(Surface().SurfaceOrigin(*hidden) + QPoint(5, 5)), hidden);
}

TEST_F(DesignerTest, NewProjectSaveAndTestAndTheDiscIcon) {
  WriteTwoPageProject();
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
  Start();
  const std::vector<uint8_t> before = ReadFile(ProjectFilePath());
  // A folder that does not exist, then the existing data file kept on No.
  ui.browseAnswer = folder / "nowhere";
  window->Command("New Project")->trigger();
  EXPECT_EQ(ui.messages.back().text, "Project folder does not exist.");
  ui.browseAnswer = folder.path();
  ui.answers = {Answer::No};
  window->Command("New Project")->trigger();
  EXPECT_EQ(ui.asked.back(), "Project File: The project file exists, overwrite?");
  EXPECT_EQ(Project().pages.size(), 2u);
  // Yes: a new one-page project in memory only; the old file stays until the next save.
  ui.answers = {Answer::Yes};
  window->Command("New Project")->trigger();
  ASSERT_EQ(Project().pages.size(), 1u);
  EXPECT_EQ(Text(window->PageNode(0)), "Page1 [Main]");
  EXPECT_EQ(window->PageNode(0)->childCount(), 0);
  EXPECT_TRUE(window->IsProjectModified());
  EXPECT_EQ(ReadFile(ProjectFilePath()), before);

  // Save and Test saves, then starts the folder's player.
  std::string started;
  window->startPlayer = [&](const std::string &program) {
    started = program;
    return true;
  };
  window->Command("Save and Test")->trigger();
  EXPECT_EQ(started, folder / plat::LinuxProgramName("autorun.exe"));
  EXPECT_FALSE(window->IsProjectModified());
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
  EXPECT_EQ(Project().pages.size(), 1u);

  // The disc icon: the same file is refused, another one is copied over it.
  WriteFile(folder / "disc.ico", {0, 0, 1, 0, 7});
  ui.fileAnswer = folder / "autorun.ico";
  EXPECT_FALSE(window->SelectCdIcon());
  ui.fileAnswer = folder / "disc.ico";
  EXPECT_TRUE(window->SelectCdIcon());
  EXPECT_EQ(ReadFile(folder / "autorun.ico"), ReadFile(folder / "disc.ico"));
  EXPECT_EQ(ui.opened.back(), "Select Icon File " + folder / "autorun.ico");
}

TEST_F(DesignerTest, FilesTabListsTheProjectFolder) {
  fs::create_directory(folder / "pics");
  WriteFile(folder / "pics/a.png", {1});
  WriteFile(folder / "readme.txt", {'h', 'i'});
  ASSERT_TRUE(OpenNewProject());
  ASSERT_TRUE(window->SaveProject());
  window->Sidebar()->setCurrentWidget(window->Files());  // built when the tab becomes active
  FilesTree *files = window->Files();
  ASSERT_EQ(files->topLevelItemCount(), 1);
  QTreeWidgetItem *root = files->topLevelItem(0);
  EXPECT_EQ(Text(root), fs::path(folder.path()).filename().string() + " [CD-ROM]");
  std::vector<std::string> names;
  for (int i = 0; i < root->childCount(); ++i) names.push_back(Text(root->child(i)));
  // Sub-folders first, then files (the player, the data file, the icon, the start file).
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "app");
  EXPECT_EQ(names[1], "pics");
  EXPECT_NE(std::find(names.begin(), names.end(), "autorun.aru"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "readme.txt"), names.end());
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem *node = root->child(i);
    EXPECT_EQ(FilesTree::IsProjectFile(node), Text(node) == "autorun.aru");
    EXPECT_EQ(FilesTree::IsFolder(node), i < 2);
  }
  // A folder is read when first expanded.
  QTreeWidgetItem *pics = root->child(1);
  ASSERT_EQ(pics->childCount(), 1);
  EXPECT_EQ(Text(pics->child(0)), "tmp");
  pics->setExpanded(true);
  ASSERT_EQ(pics->childCount(), 1);
  EXPECT_EQ(Text(pics->child(0)), "a.png");
  EXPECT_EQ(FilesTree::FullPath(pics->child(0)), folder / "pics/a.png");
  EXPECT_FALSE(FilesTree::TypeName(pics->child(0)).empty());
  // The drop options: the file name on, one of the three icon choices.
  EXPECT_TRUE(files->DropWithFileName());
  EXPECT_TRUE(files->DropWithLargeIcon());
  for (QAction *a : files->Popup()->actions()) {
    if (a->text() == "DragDrop with Small Icon") a->trigger();
  }
  EXPECT_TRUE(files->DropWithSmallIcon());
  EXPECT_FALSE(files->DropWithLargeIcon());
}

// Started on a folder whose data file is missing or refused, the designer shows a new project
// with one page, after the start-up's message. Unchanged, it closes without a question; changed,
// it asks to be saved.
TEST_F(DesignerTest, StartedWithoutAReadableDataFileOnANewOnePageProject) {
  WriteTwoPageProject();
  std::vector<uint8_t> cut = ReadFile(ProjectFilePath());
  cut.resize(cut.size() - 20);  // inside the last page's last record
  const std::string notProject = "not a project";
  struct Case {
    const char *what;
    std::optional<std::vector<uint8_t>> dataFile;
    const char *shown;
  };
  const Case cases[] = {
      {"no data file", std::nullopt, "AutoRun CD Data file does not exist."},
      {"a refused data file", std::vector<uint8_t>(notProject.begin(), notProject.end()), "Invalid file format."},
      {"a cut data file", cut, "No data available (Error Code: 61/5520)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    ResetProject(false);
    ui.messages.clear();
    fs::remove(ProjectFilePath());
    if (c.dataFile) WriteFile(ProjectFilePath(), *c.dataFile);
    const bool loaded = LoadStartupProject(false);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(ui.messages.size(), 1u) << ui.Texts();
    EXPECT_EQ(ui.messages[0].text, c.shown);
    window = std::make_unique<DesignerMainWindow>();
    window->programPath = plat::ProgramFile("autorun");
    StartDesignerProject(*window, loaded);
    window->resize(1200, 800);
    window->show();
    Deliver();
    EXPECT_EQ(Project().pages.size(), 1u);
    EXPECT_EQ(window->ProjectNode()->childCount(), 1);
    EXPECT_EQ(Text(window->PageNode(0)), "Page1 [Main]");
    EXPECT_EQ(window->CurrentPage(), 0);
    EXPECT_TRUE(Surface().isVisible());
    ui.asked.clear();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ui.asked, std::vector<std::string>{});
    window->show();
    Deliver();
    EXPECT_NE(Place(kButton, 20, 20), nullptr);  // a page to work on
    ui.answers = {Answer::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(ui.asked, std::vector<std::string>{"Confirm: Save changes to project?"});
    // Saved, the new project takes the refused file's place.
    ASSERT_TRUE(window->SaveProject()) << ui.Texts();
    window.reset();
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
    EXPECT_EQ(Project().pages.size(), 1u);
  }
}

// Files and folders of the Files tab dropped on the surface's objects, with the tab's options.
TEST_F(DesignerTest, FilesTabDropsOnObjects) {
  TempFolder outside;
  QImage red(8, 6, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(folder / "red.png")));
  ASSERT_TRUE(red.save(QString::fromStdString(outside / "elsewhere.png")));
  WriteFile(folder / "readme.txt", {'h', 'i'});
  WriteFile(folder / "clip.mp4", {0});
  WriteFile(outside / "notes.txt", {'x'});
  fs::create_directory(folder / "slides");
  ASSERT_TRUE(OpenNewProject());
  AuObject *button = Place(kButton, 10, 10), *image = Place(kImage, 130, 10), *player = Place(kMediaPlayer, 250, 10);
  AuObject *show = Place(kSlideShow, 10, 130), *label = Place(kLabel, 130, 130), *imageButton = Place(kImageButton, 250, 130);
  for (AuObject *o : {button, image, player, show, label, imageButton}) ASSERT_NE(o, nullptr);
  auto &imageButtonControl = static_cast<ImageButtonControl &>(*imageButton->control);
  imageButtonControl.mouseOverImage = autorun::Picture{"TPNGObject", ReadFile(folder / "red.png")};
  window->Sidebar()->setCurrentWidget(window->Files());
  FilesTree *files = window->Files();

  // The tab's own drag data names the file by its full path.
  QAbstractItemModel *model = files->model();
  const QModelIndex root = model->index(0, 0);
  std::unique_ptr<QMimeData> fromTab;
  for (int i = 0; i < model->rowCount(root); ++i) {
    const QModelIndex node = model->index(i, 0, root);
    if (node.data().toString() == "readme.txt") fromTab.reset(model->mimeData({node}));
  }
  ASSERT_NE(fromTab, nullptr);
  EXPECT_EQ(DraggedProjectFile(fromTab.get()), folder / "readme.txt");

  const auto drop = [&](const std::string &path, AuObject *on) {
    QMimeData data;
    data.setData(kProjectFileDragFormat, QByteArray::fromStdString(path));
    const QPoint at = Surface().SurfaceOrigin(*on) + QPoint(5, 5);  // a label sizes itself to its text
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});  // makes the picture the drag's target
    QApplication::sendEvent(Picture(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Picture(), &move);
    if (!move.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Picture(), &dropped);
    return dropped.isAccepted();
  };
  const auto clickAction = [](const AuObject *o, size_t i) {
    return o->onClick.size() > i ? std::to_string(o->onClick[i]->actionType) + " " + o->onClick[i]->param1 + " " +
                                       std::to_string(o->onClick[i]->value)
                                 : std::string("none");
  };
  struct Case {
    const char *what;
    std::string path;
    AuObject *on;
    bool accepted;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a file on a button opens it on a click, its name the caption", folder / "readme.txt", button, true,
       [&] {
         EXPECT_EQ(clickAction(button, 0), std::to_string(kOpenRunFile) + " /readme.txt 1");
         EXPECT_EQ(static_cast<StandardButtonControl &>(*button->control).caption, "readme");
       }},
      {"a folder on a label browses it", folder / "slides", label, true,
       [&] {
         EXPECT_EQ(clickAction(label, 0), std::to_string(kBrowse) + " /slides 1");
         EXPECT_EQ(static_cast<LabelControl &>(*label->control).caption, "slides");
       }},
      {"a file on an image button gives it the file's large icon", folder / "readme.txt", imageButton, true,
       [&] {
         const QImage icon = DecodePicture(imageButtonControl.normalImage);
         EXPECT_EQ(icon.size(), QSize(32, 32));
         EXPECT_TRUE(imageButtonControl.mouseOverImage.Empty());
       }},
      {"a picture on an image", folder / "red.png", image, true,
       [&] { EXPECT_EQ(static_cast<ImageControl &>(*image->control).picture.bytes, ReadFile(folder / "red.png")); }},
      {"a picture from outside the project on an image", outside / "elsewhere.png", image, true, [] {}},
      {"a text file on an image is refused", folder / "readme.txt", image, false, [] {}},
      {"a clip on a media player", folder / "clip.mp4", player, true,
       [&] { EXPECT_EQ(static_cast<MediaPlayerControl &>(*player->control).mediaFile, "/clip.mp4"); }},
      {"a folder on a media player is refused", folder / "slides", player, false, [] {}},
      {"a folder on a slide show", folder / "slides", show, true,
       [&] { EXPECT_EQ(static_cast<SlideShowControl &>(*show->control).workFolder, "/slides"); }},
      {"a file on a slide show is refused", folder / "red.png", show, false, [] {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    window->SetPageModified(false);
    EXPECT_EQ(drop(c.path, c.on), c.accepted);
    EXPECT_EQ(window->PageModified(), c.accepted);
    c.check();
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // A file outside the project on a button: refused with a message, nothing changed.
  window->SetPageModified(false);
  EXPECT_TRUE(drop(outside / "notes.txt", button));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title + ": " + ui.messages[0].text, "File or Folder: The file or folder is not in the project folder.");
  EXPECT_FALSE(window->PageModified());
  EXPECT_EQ(button->onClick.size(), 1u);

  // A button that has actions asks first: Cancel keeps them alone, Yes replaces them, No adds.
  // Without the file name option the caption stays.
  for (QAction *a : files->Popup()->actions()) {
    if (a->text() == "DragDrop with File Name") a->trigger();
  }
  ASSERT_FALSE(files->DropWithFileName());
  static_cast<StandardButtonControl &>(*button->control).caption = "Kept";
  const std::pair<Answer, size_t> answers[] = {{Answer::Cancel, 1}, {Answer::Yes, 1}, {Answer::No, 2}};
  for (const auto &[answer, actions] : answers) {
    ui.answers = {answer};
    drop(folder / "clip.mp4", button);
    EXPECT_EQ(ui.asked.back(), "Actions: One or more actions exits for the OnClick event of the object, delete them?");
    EXPECT_EQ(button->onClick.size(), actions);
  }
  EXPECT_EQ(clickAction(button, 0), std::to_string(kOpenRunFile) + " /clip.mp4 1");
  EXPECT_EQ(static_cast<StandardButtonControl &>(*button->control).caption, "Kept");
}

TEST_F(DesignerTest, PressOnAMarkOrAnUnmarkedObject) {
  ASSERT_TRUE(OpenNewProject());
  AuObject *a = Place(kPanel, 10, 10);
  AuObject *b = Place(kPanel, 200, 10);
  AuObject *c = Place(kPanel, 10, 200);
  ASSERT_TRUE(a && b && c);
  QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(400, 400));
  Drag({5, 5}, {250, 20});
  ASSERT_TRUE(a->selected && b->selected && !c->selected);
  // A press on a marked object drags the whole marked set.
  Drag({50, 50}, {60, 70});
  EXPECT_EQ(BoxOf(*a), (ObjectBox{20, 30, 100, 100}));
  EXPECT_EQ(BoxOf(*b), (ObjectBox{210, 30, 100, 100}));
  // A press on an unmarked object makes it the only mark and drags it alone.
  Drag({50, 240}, {55, 245});
  EXPECT_EQ(BoxOf(*c), (ObjectBox{15, 205, 100, 100}));
  EXPECT_TRUE(c->selected);
  EXPECT_FALSE(a->selected || b->selected);
  EXPECT_EQ(BoxOf(*a), (ObjectBox{20, 30, 100, 100}));
  EXPECT_EQ(window->PrimaryObject(), c);
}

}  // namespace
}  // namespace autorun
