// A menu played end to end: a two-page project written by the data layer, played by the player's
// own run (RunPlayer) with the mouse driving it: a button opens the sub page, a button on it
// closes it, a text changes when the mouse enters it, and Exit ends the run with status 0. The
// built program plays the same data file as a process of its own.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "autorun/figure_controls.h"
#include "autorun/panel_control.h"
#include "autorun/globals.h"
#include "autorun/list_controls.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/web_controls.h"
#include "autorun/ui/cursors.h"
#include "autorun/ui/object_file.h"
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

// Writes a one-page menu, page "Start" without fade, that build fills, into folder with the data
// layer, and loads it as the player does. The globals are the player's afterwards.
void WriteAndLoadStartPage(const std::string &folder, const std::function<void(PageForm &)> &build) {
  {
    RecordingUiScope ui;
    Globals().projectDir = folder;
    PageForm live;
    ResetProject(true, &live);
    Project().pages[0]->name = "Start";
    live.fade = false;
    build(live);
    EXPECT_TRUE(StorePage(live, *Project().pages[0]) && SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
    ResetProject(false);
  }
  ResetGlobals();
  Globals().projectDir = folder;
  EXPECT_TRUE(LoadStartupProject(false));
}

// Plays the loaded menu with the player's own run: play gets the main window once it has
// started (the manual clock moved past its start timer), then the window is closed.
int PlayStartPage(const std::function<void(PageWindow *)> &play) {
  plat::ScopedManualClock clock;
  QTimer::singleShot(0, [&] {
    PageWindow *main = MainPageWindow();
    test::Step(clock, 10);
    if (main) play(main);
    if (MainPageWindow()) MainPageWindow()->close();
  });
  return RunPlayer(true);
}

// A menu that uses the runtime's later features, written by the data layer and played by the
// player's own run: object cursors (one of the program's own, one of the platform's), a popup
// menu, a tree that starts on its first node without running that node's list, and the page's
// transparent colour as the window's mask.
TEST(PlayedProject, ObjectCursorsAndTheFirstTreeNode) {
  test::App();
  TempFolder folder;
  const RuntimeGlobals saved = Globals();
  WriteAndLoadStartPage(folder.path(), [&](PageForm &live) {
    AuObject &zoom = Add(live, kSimpleText, "Zoom", 20, 20);
    zoom.cursor = 5;  // ACZoomIn, drawn by the program
    zoom.popupMenu = std::make_unique<MenuItems>();
    zoom.popupMenu->push_back(std::make_unique<MenuItem>());
    AuActions popupList;
    Do(popupList, kShowMessage, "from the popup menu", "Popup");
    ASSERT_TRUE(ActionsToHint(zoom.popupMenu->back()->hint, "Run it", popupList));
    zoom.popupMenu->back()->caption = "Run";
    AuObject &hand = Add(live, kSimpleText, "Hand", 20, 60);
    hand.cursor = -21;  // the platform's pointing hand
    // Red is the page's transparent colour: the page's own red background is see-through.
    live.transparentColor = true;
    live.transparentColorValue = 0x000000FF;
    static_cast<PanelControl &>(*live.rootObject.control).color = 0x000000FF;
    AuObject &treeObject = Add(live, kTreeView, "Tree", 200, 20);
    auto &tree = static_cast<TreeViewControl &>(*treeObject.control);
    for (const char *caption : {"first", "second"}) {
      tree.nodes.push_back(std::make_unique<TreeNode>());
      tree.nodes.back()->item = std::make_unique<ListViewItem>();
      tree.nodes.back()->item->caption = caption;
      Do(tree.nodes.back()->item->onSelect, kShowMessage, caption, "selected");
    }
  });

  RecordingUiScope ui;
  std::vector<std::string> seen;
  const int status = PlayStartPage([&](PageWindow *main) {
    for (const char *name : {"Zoom", "Hand"}) {
      QWidget *view = ViewNamed(main, name);
      if (!view) continue;
      const QCursor cursor = view->cursor();
      seen.push_back(std::string(name) + " " + std::to_string(cursor.shape()) + " " +
                     std::to_string(cursor.pixmap().width()) + "x" + std::to_string(cursor.pixmap().height()));
    }
    AuObject *treeObject = main ? FindObjectByPath(main->page(), "Tree") : nullptr;
    if (auto *tree = treeObject ? dynamic_cast<TreeViewControl *>(treeObject->control.get()) : nullptr) {
      seen.push_back(tree->selectedNode ? tree->selectedNode->Text() : "no node");
      auto *view = dynamic_cast<QTreeWidget *>(ViewOfObject(main->RootView(), *treeObject));
      seen.push_back(view && view->currentItem() ? view->currentItem()->text(0).toStdString() : "no current item");
    }
    if (main) {
      const QPoint onTree = ViewNamed(main, "Tree")->mapTo(main, QPoint(60, 20));
      seen.push_back(std::string(main->mask().contains(onTree) ? "tree kept" : "tree cut") +
                     (main->mask().contains(QPoint(main->width() - 5, main->height() - 5)) ? ", page kept" : ", page cut"));
    }
    // A right click on Zoom opens its popup menu; its item runs the list in its hint.
    if (QWidget *view = ViewNamed(main, "Zoom")) {
      emit view->customContextMenuRequested(QPoint(5, 5));
      auto *menu = view->findChild<QMenu *>("autorun_popup_menu");
      seen.push_back(menu && !menu->actions().isEmpty() ? menu->actions()[0]->text().toStdString() : "no popup menu");
      if (menu && !menu->actions().isEmpty()) menu->actions()[0]->trigger();
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Zoom " + std::to_string(Qt::BitmapCursor) + " 32x32",
                                            "Hand " + std::to_string(Qt::PointingHandCursor) + " 0x0", "first",
                                            "first", "tree kept, page cut", "Run"}));
  // The popup item's list ran; the first node's list did not.
  ASSERT_EQ(ui.messages.size(), 1u) << ui.Texts();
  EXPECT_EQ(ui.messages[0].text, "from the popup menu");
  ResetProject(false);
  Globals() = saved;
}

// Loading from files while the menu plays: LoadObjectFromFile reads an object file (as the designer
// saves it) over a text, ObjectLoadFile reads a project file into a rich text; each from a button.
TEST(PlayedProject, ObjectsAndRichTextsLoadFromProjectFiles) {
  test::App();
  TempFolder folder;
  const RuntimeGlobals saved = Globals();
  WriteAndLoadStartPage(folder.path(), [&](PageForm &live) {
    // The object file: a text reading "After", written as the designer's Save Object does.
    AuObject &after = Add(live, kSimpleText, "Saved", 20, 20);
    static_cast<SimpleTextControl &>(*after.control).caption = "After";
    MemoryStream file;
    file.WriteU32(kObjectFileMagic);
    file.WriteU8(kSimpleText);
    ASSERT_TRUE(WriteAuObject(&file, after));
    std::filesystem::create_directories(folder / "parts");
    std::ofstream(folder / "parts/label.cso", std::ios::binary)
        .write(reinterpret_cast<const char *>(file.Bytes().data()), static_cast<std::streamsize>(file.Size()));
    std::ofstream(folder / "read me.rtf") << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b rich\\b0  world\\par}";
    live.rootObject.children.clear();
    AuObject &label = Add(live, kSimpleText, "Label", 20, 20);
    static_cast<SimpleTextControl &>(*label.control).caption = "Before";
    AddButton(live, "Load", 60, "Load", kLoadObjectFromFile, "parts\\label.cso");
    live.rootObject.children.back()->onClick.back()->param2 = "Label";
    Add(live, kRichText, "Doc", 200, 20).control->height = 100;
    AddButton(live, "Read", 100, "Read", kObjectLoadFile, "read me.rtf");
    live.rootObject.children.back()->onClick.back()->param2 = "Doc";
    AddButton(live, "Outside", 140, "Outside", kLoadObjectFromFile, "..\\label.cso");
    live.rootObject.children.back()->onClick.back()->param2 = "Label";
  });

  RecordingUiScope ui;
  std::vector<std::string> seen;
  const auto caption = [](PageWindow *main) {
    AuObject *label = FindObjectByPath(main->page(), "Label");
    auto *text = label ? dynamic_cast<SimpleTextControl *>(label->control.get()) : nullptr;
    return text ? text->caption : std::string("no label");
  };
  const int status = PlayStartPage([&](PageWindow *main) {
    if (QWidget *outside = ViewNamed(main, "Outside")) QTest::mouseClick(outside, Qt::LeftButton);
    QCoreApplication::processEvents();
    seen.push_back(caption(main));
    if (QWidget *load = ViewNamed(main, "Load")) QTest::mouseClick(load, Qt::LeftButton);
    seen.push_back(caption(main));  // not yet: the load waits for the click to end
    QCoreApplication::processEvents();
    seen.push_back(caption(main));
    seen.push_back(ViewNamed(main, "Label") ? "label shown" : "no label view");
    if (QWidget *read = ViewNamed(main, "Read")) QTest::mouseClick(read, Qt::LeftButton);
    auto *doc = qobject_cast<QTextEdit *>(ViewNamed(main, "Doc"));
    seen.push_back(doc ? doc->toPlainText().toStdString() : "no rich text");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Before", "Before", "After", "label shown", "Hello rich world\n"}));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  ResetProject(false);
  Globals() = saved;
}

// The pixels of view's picture that match; 0 without a view.
int Pixels(QWidget *view, const std::function<bool(const QColor &)> &match) {
  if (!view) return 0;
  const QImage image = view->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += match(image.pixelColor(x, y));
  return n;
}

// A menu with a browser, a note and a label drawn with text effects, and a rich text, played by the
// player's own run: the browser shows a project page inside the page and a button's ObjectLoadFile
// takes it to another; the note's text has its gradient, the label's its noise and spray; a
// button loading a missing file into the rich text empties it.
TEST(PlayedProject, BrowserEffectTextsAndRichTextLoads) {
  test::App();
  TempFolder folder;
  const RuntimeGlobals saved = Globals();
  std::filesystem::create_directories(folder / "pages");
  std::ofstream(folder / "pages/index.html") << "<html><head><title>Welcome</title></head><body>first</body></html>";
  std::ofstream(folder / "pages/second.html") << "<html><head><title>Second</title></head><body>second</body></html>";
  WriteAndLoadStartPage(folder.path(), [&](PageForm &live) {
    live.width = 700;
    live.height = 400;
    AuObject &web = Add(live, kBrowser, "Web", 300, 10);
    web.control->width = 380;
    web.control->height = 200;
    static_cast<BrowserControl &>(*web.control).location = "pages\\index.html";
    AddButton(live, "Go", 20, "Go", kObjectLoadFile, "pages\\second.html");
    live.rootObject.children.back()->onClick.back()->param2 = "Web";
    AuObject &memo = Add(live, kNote, "Memo", 10, 220);
    memo.control->width = 200;
    memo.control->height = 90;
    auto &note = static_cast<NoteControl &>(*memo.control);
    note.text = "HHHH";
    note.graphic = 12;
    note.shadow = false;
    note.margin = 10;
    note.backColor = 0x00FFFFFF;
    note.font.size = 30;
    note.effect = TextEffect{};
    note.effect.gradual.enabled = true;
    note.effect.gradual.startColor = 0x000000FF;  // red to blue
    note.effect.gradual.endColor = 0x00FF0000;
    AuObject &labelObject = Add(live, kLabel, "Sprayed", 300, 220);
    labelObject.control->width = 200;
    labelObject.control->height = 60;
    auto &label = static_cast<LabelControl &>(*labelObject.control);
    label.autoSize = false;
    label.caption = "HH";
    label.font.size = 28;
    label.font.color = 0x000000FF;
    label.effect.transparent = false;
    label.effect.fontEffect = TextEffect{};
    label.effect.fontEffect.noise = 255;
    label.effect.fontEffect.spray = 100;
    AuObject &doc = Add(live, kRichText, "Doc", 10, 100);
    static_cast<RichTextControl &>(*doc.control).document = "kept until a load";
    AddButton(live, "Missing", 60, "Missing", kObjectLoadFile, "missing.rtf");
    live.rootObject.children.back()->onClick.back()->param2 = "Doc";
  });

  RecordingUiScope ui;
  std::vector<std::string> seen;
  const int status = PlayStartPage([&](PageWindow *main) {
    auto *web = dynamic_cast<QWebEngineView *>(ViewNamed(main, "Web"));
    seen.push_back(web && test::Until([&] { return web->title() == "Welcome"; }) ? "Welcome shown" : "no page");
    if (QWidget *go = ViewNamed(main, "Go")) QTest::mouseClick(go, Qt::LeftButton);
    seen.push_back(web && test::Until([&] { return web->title() == "Second"; }) ? "Second shown" : "no second page");
    AuObject *webObject = FindObjectByPath(main->page(), "Web");
    seen.push_back(webObject ? static_cast<BrowserControl &>(*webObject->control).location : "no browser");
    // The note: red and blue glyph pixels of its gradient.
    QWidget *memo = ViewNamed(main, "Memo");
    const int reds = Pixels(memo, [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    const int blues = Pixels(memo, [](const QColor &c) { return c.blue() > 200 && c.green() < 60 && c.red() < 60; });
    seen.push_back(reds > 10 && blues > 10 ? "note gradient" : "note " + std::to_string(reds) + "/" + std::to_string(blues));
    // The label: reddish glyph pixels, few of them of the plain font colour.
    QWidget *sprayed = ViewNamed(main, "Sprayed");
    const int reddish = Pixels(sprayed, [](const QColor &c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; });
    const int plain = Pixels(sprayed, [](const QColor &c) { return c == QColor(255, 0, 0); });
    seen.push_back(reddish > 50 && plain < reddish / 10 ? "label grained" : "label " + std::to_string(reddish) + "/" + std::to_string(plain));
    if (QWidget *missing = ViewNamed(main, "Missing")) QTest::mouseClick(missing, Qt::LeftButton);
    AuObject *docObject = FindObjectByPath(main->page(), "Doc");
    auto *docView = qobject_cast<QTextEdit *>(ViewNamed(main, "Doc"));
    seen.push_back(docObject && docView ? "[" + static_cast<RichTextControl &>(*docObject->control).document + "|" +
                                              docView->toPlainText().toStdString() + "]"
                                        : "no rich text");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Welcome shown", "Second shown", "pages\\index.html", "note gradient",
                                            "label grained", "[|]"}));
  ResetProject(false);
  Globals() = saved;
}

// Hostile data files, each written by the data layer (a page body patched where a count must lie),
// played by the built program under the sanitizers: it must show its page or its data error, end
// on SIGTERM with status 0, and hold a bounded amount of memory on the way.
struct HostileCase {
  const char *what;
  std::function<void(PageForm &live, FormData &record)> build;  // fills the page "Start"
  const char *awaited;   // a debug line the program reaches
  const char *alsoLogged;
};

PanelControl &AddPanel(AuObject &parent, PageForm &page, int32_t left, int32_t top, int32_t width, int32_t height) {
  AuObject *o = CreateObjectAt(&parent, kPanel, 0, &page, 0);
  auto &panel = static_cast<PanelControl &>(*o->control);
  panel.left = left;
  panel.top = top;
  panel.width = width;
  panel.height = height;
  return panel;
}

// A Panel record (no children) without its closing child count of 0.
std::vector<uint8_t> PanelRecordHead(PageForm &page) {
  auto o = NewAuObject();
  o->objectType = kPanel;
  o->name = "Deep";
  EXPECT_TRUE(CreateObjectControl(*o, page.rootObject.control.get(), &page, nullptr));
  MemoryStream bytes;
  EXPECT_TRUE(WriteAuObject(&bytes, *o));
  std::vector<uint8_t> head = bytes.Bytes();
  head.resize(head.size() - 4);
  return head;
}

// 180 panels, each inside the one before, each claiming as many children as the bytes after it
// could hold (4 per record), and 200 KB of bytes that are no record after them.
void LyingChildCounts(PageForm &live, FormData &record) {
  const std::vector<uint8_t> head = PanelRecordHead(live);
  auto one = NewAuObject();
  one->objectType = kPanel;
  one->name = "Deep";
  ASSERT_TRUE(CreateObjectControl(*one, live.rootObject.control.get(), &live, nullptr));
  live.rootObject.children.push_back(std::move(one));
  ASSERT_TRUE(StorePage(live, record));
  std::vector<uint8_t> body = record.stream->Bytes();
  std::vector<uint8_t> single = head;
  single.insert(single.end(), 4, 0);
  const auto at = std::search(body.begin(), body.end(), single.begin(), single.end());
  ASSERT_NE(at, body.end());
  const size_t start = static_cast<size_t>(at - body.begin());
  std::vector<uint8_t> tail(body.begin() + static_cast<long>(start + single.size()), body.end());
  tail.insert(tail.end(), 200000, 0xFF);
  std::vector<uint8_t> chain;  // built from the innermost out
  for (int level = 0; level < 180; ++level) {
    const uint64_t after = chain.size() + tail.size();
    const uint32_t count = level == 0 ? 0 : static_cast<uint32_t>(after / 4);
    std::vector<uint8_t> one_level = head;
    for (int b = 0; b < 4; ++b) one_level.push_back(static_cast<uint8_t>(count >> (8 * b)));
    one_level.insert(one_level.end(), chain.begin(), chain.end());
    chain = std::move(one_level);
  }
  body.resize(start);
  body.insert(body.end(), chain.begin(), chain.end());
  body.insert(body.end(), tail.begin(), tail.end());
  record.stream = std::make_unique<MemoryStream>(std::move(body));
}

void OpensItselfOnShow(PageForm &live, FormData &record) {
  Do(live.onShow, kShowSubPage, "Start");
  ASSERT_TRUE(StorePage(live, record));
}

void HugeTiledPanel(PageForm &live, FormData &record) {
  live.width = live.height = 20000;
  PanelControl &panel = AddPanel(live.rootObject, live, 0, 0, 20000, 20000);
  QImage dot(1, 1, QImage::Format_RGB32);
  dot.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(dot.save(&buffer, "PNG"));
  panel.back.backImage.className = "TPNGObject";
  panel.back.backImage.bytes.assign(png.begin(), png.end());
  panel.back.backImageStyle = 3;  // tiled: 400 million cells of one pixel
  panel.back.gradientStyle = 1;
  ASSERT_TRUE(StorePage(live, record));
}

void PositionsAtTheEndOfTheRange(PageForm &live, FormData &record) {
  live.pageLeft = live.pageTop = 2147483646;
  live.positionMargin = 2147483647;
  PanelControl &frame = AddPanel(live.rootObject, live, 10, 10, 300, 200);
  frame.borderStyle = 1;  // children count from inside its border: 2 + 2147483646
  AuObject &inside = *live.rootObject.children.back();
  AddPanel(inside, live, 2147483646, 2147483646, 2147483646, 2147483646);
  AddPanel(inside, live, 0, 0, 50, 2147483646).align = 1;
  AddPanel(inside, live, 0, 0, 2147483646, 50).align = 3;
  AddPanel(inside, live, -2147483647, -2147483647, 50, 50).align = 4;
  ASSERT_TRUE(StorePage(live, record));
}

TEST(PlayedProject, HostileDataFilesEndInOrderWithBoundedMemory) {
  const HostileCase cases[] = {
      {"child counts that lie, 180 levels deep", LyingChildCounts, "message box Data Error", ""},
      {"a page whose OnShow opens itself", OpensItselfOnShow, "page Start shown",
       "page windows are already opening one inside the other"},
      {"a 20000 x 20000 page and panel tiled with one pixel", HugeTiledPanel, "page Start shown", ""},
      {"places and sizes at the end of the 32-bit range", PositionsAtTheEndOfTheRange, "page Start shown", ""},
  };
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const RuntimeGlobals saved = Globals();
    {
      RecordingUiScope ui;
      Globals().projectDir = folder.path();
      PageForm live;
      ResetProject(true, &live);
      Project().pages[0]->name = "Start";
      live.fade = false;
      live.width = 400;
      live.height = 300;
      c.build(live, *Project().pages[0]);
      ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
      ResetProject(false);
    }
    Globals() = saved;
    const std::string copy = folder / "autorun";
    std::filesystem::copy_file(plat::ProgramFile("autorun"), copy);
    RunningProgram program(copy, {});
    EXPECT_TRUE(program.ReadUntil(c.awaited)) << program.log();
    EXPECT_NE(program.log().find(c.alsoLogged), std::string::npos) << program.log();
    EXPECT_EQ(program.Stop(), 0) << program.log();
    // The program with its page and the sanitizers' own bookkeeping stays well below this; the
    // faults these files found took gigabytes.
    EXPECT_LT(program.peakMemoryKb(), 500 * 1024) << program.log();
  }
}

}  // namespace
}  // namespace autorun
