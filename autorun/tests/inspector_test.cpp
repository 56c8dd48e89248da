// The property inspector on a project written and read back by the data layer: the rows it fills
// for the project, a page and objects, and edits typed or picked in the grid applied to the
// records and found again in the saved data file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "autorun/globals.h"
#include "autorun/inspector/inspector.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"
#include "grid_driver.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

// The designer's side as the inspector sees it: the selection, the flags and the dialogs.
class TestHost : public InspectorHost {
 public:
  // Reports whatever the test stored in `level`; Select sets it to 0 for the project, 1 for a page
  // and 2 for an object before each fill.
  int SelectedLevel() override { return level; }
  FormData *SelectedPage() override { return page; }
  AuObject *SelectedObject() override { return object; }
  PageForm &LivePage() override { return *live; }
  // Writes straight into the live page, so tests read `live.pageModified` to see whether an edit
  // marked the page.
  void SetPageModified(bool modified) override { live->pageModified = modified; }
  void SetProjectModified(bool modified) override { Globals().projectModified = modified; }
  // The counters only record that the inspector called back, so tests compare them before and
  // after a step.
  void RefreshDesignSurface() override { ++repaints; }
  void TakePageFrame() override { ++frames; }
  void SetObjectNodeText(AuObject &, const std::string &) override {}
  void SetProjectNodeText(const std::string &text) override { projectNode = text; }
  void UpdatePageCaptions() override { ++captionUpdates; }
  std::string ColorDisplayName(Color color) override {
    // Only 0 and 0xFFFFFF get names; every other colour shows "Custom", which is why the page's
    // font, back and status-bar colour rows read "Custom".
    return color == 0 ? "clBlack" : color == 0xFFFFFF ? "clWhite" : "Custom";
  }
  std::string CursorName(int16_t cursor) override { return cursor == 0 ? "crDefault" : std::to_string(cursor); }
  // Logs the caption, with " project" appended for project-level lists, and answers as a cancelled
  // dialog unless `addAction` is set; then it appends one empty action and confirms.
  bool EditActions(AuActions &list, const std::string &caption, bool projectLevel) override {
    captions.push_back(caption + (projectLevel ? " project" : ""));
    if (!addAction) return false;
    list.push_back(std::make_unique<AuAction>());
    return true;
  }
  // Never touches the list, so a confirmed answer hands back whatever menu the inspector passed
  // in, empty when the inspector has just created it.
  bool EditMenu(MenuItems &) override { return menuAnswer; }

  int level = -1;
  FormData *page = nullptr;
  AuObject *object = nullptr;
  PageForm *live = nullptr;
  // Call counts for repaints, page frames and caption refreshes; ButtonRowsAndFlags checks that
  // `frames` stays unchanged after a cancelled button.
  int repaints = 0, frames = 0, captionUpdates = 0;
  std::string projectNode;
  std::vector<std::string> captions;
  // Both start false, so by default every action and menu dialog is cancelled.
  bool addAction = false, menuAnswer = false;
};

class InspectorTest : public ::testing::Test {
 protected:
  // Builds the project in memory, saves it with a password and loads it back, so every test
  // inspects data that went through the file format rather than the in-memory originals.
  void SetUp() override {
    ResetGlobals();
    Globals().projectDir = folder.path();
    Globals().isDesigner = true;
    // A project written by the data layer: page "Page1" with one panel on it, and "Second".
    ResetProject(true, &live);
    live.caption = "Welcome";
    live.borderIcons = 3;
    live.borderStyle = 3;
    live.pageWindowState = 2;
    live.position = 13;
    live.positionMargin = 7;
    live.formStyle = 3;
    live.pageLeft = 30;
    live.onShow.push_back(std::make_unique<AuAction>());
    live.statusPanels.push_back({0, "Ready", 80});
    auto &root = dynamic_cast<PanelControl &>(*live.rootObject.control);
    root.font.name = "Tahoma";
    root.back.gradientStyle = 7;
    root.back.gradientColor = 0xFFFFFF;
    // The panel lands at left 10 and top 20; ObjectRowsByKind expects those two numbers in the
    // Left and Top rows.
    AuObject *panel = CreateObjectAt(&live.rootObject, kPanel, 10, &live, 20);
    ASSERT_TRUE(panel);
    panel->hint = "tip";
    panel->onClick.push_back(std::make_unique<AuAction>());
    ASSERT_TRUE(StorePage(live, *Project().pages[0]));
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages.back()->name = "Second";
    PageForm second;
    ResetPage(second, "Second");
    ASSERT_TRUE(StorePage(second, *Project().pages.back()));
    Project().splashScreen = "Second";
    Project().projectPassword = "pw";
    // Answers the password prompt that the load at the end of SetUp raises; without it
    // LoadProjectFile would not get the password.
    ui.inputAnswer = "pw";  // the designer asks for it when it loads the file
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
    // Empties the in-memory project so the load that follows must rebuild pages, splash screen and
    // password from the file alone.
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
    ReloadLivePage();
    // Set last, after ReloadLivePage, so the host points at the page as read back and not as first
    // built.
    host.live = &live;
  }
  void TearDown() override {
    ResetProject(false);
    ResetGlobals();
  }

  // Clears `live` first so no field left from an earlier state can pass a check; ASSERT_TRUE
  // aborts only this helper, so callers continue after a failed load.
  void ReloadLivePage() {
    ResetPage(live, "");
    ASSERT_TRUE(LoadPageRecord(*Project().pages[0], live, 0)) << ui.Texts();
  }
  void SelectProject() { Select(0, nullptr, nullptr); }
  void SelectPage() { Select(1, Project().pages[0].get(), nullptr); }
  void SelectObject(AuObject *object) { Select(2, nullptr, object); }
  // The host must hold the selection before FillInspector runs, because the inspector reads level,
  // page and object back through the host.
  void Select(int level, FormData *page, AuObject *object) {
    host.level = level;
    host.page = page;
    host.object = object;
    inspector.FillInspector();
  }
  // `at(0)` throws rather than reading past the end if the root has no children, for example after
  // a failed load.
  AuObject &Panel() { return *live.rootObject.children.at(0); }

  // Rows and values from `first` on.
  void ExpectRows(int first, const test::RowTable &rows) { test::ExpectGridRows(grid, first, rows); }
  // Looks a row up by its label, so the tests keep working if rows are inserted or moved.
  int RowOf(const std::string &label) { return test::GridRowOf(grid, label); }
  // Types into a row's editor as a user would, then leaves the cell.
  void Type(const std::string &label, const std::string &text, bool leave = true) {
    test::TypeIntoRow(grid, RowOf(label), text, leave);
  }
  void Pick(const std::string &label, const std::string &text) { test::PickInRow(grid, RowOf(label), text); }

  // Members are built in declaration order; the application object must exist before any widget,
  // including the grid.
  QApplication &app = test::App();  // before the grid
  TempFolder folder;
  RecordingUiScope ui;
  PageForm live;
  TestHost host;
  ValueListEditor grid;
  // Declared after `grid` and `host` so both already exist when the inspector binds to them.
  Inspector inspector{grid, host};
};

TEST_F(InspectorTest, ProjectRows) {
  SelectProject();
  // Rows are checked from 1 on; the 12 rows checked plus the row before them make the count of 13
  // below.
  ExpectRows(1, {{"ApplicationTitle", "AutoRun CD"}, {"ExecutableFile", "[FileInformation]"},
                 {"CDIcon", "[autorun.ico]"}, {"CDLabel", "CDROM"}, {"ProjectPassword", "pw"},
                 {"SplashScreen", "Second"}, {"SplashScreenTime(ms)", "3000"}, {"FullScreenBackground", ""},
                 {"ExitPage", ""}, {"ExitPageTime(ms)", "3000"}, {"OnStart", "[None]"}, {"OnExit", "[None]"}});
  EXPECT_EQ(grid.RowCount(), 13);
  // Group starts are row indices: 6 is SplashScreen, 11 is OnStart, and the project has no common
  // group.
  EXPECT_EQ(inspector.starts.specialPages, 6);
  EXPECT_EQ(inspector.starts.events, 11);
  EXPECT_EQ(inspector.starts.common, GroupStarts::kAbsent);
  // The page rows pick every page in page order and take typed text.
  EXPECT_EQ(grid.ItemProps(6).pickList, QStringList({"Page1", "Second"}));
  EXPECT_FALSE(grid.ItemProps(6).readOnly);
  // Row 2 is ExecutableFile, a button row, so typing into it is blocked.
  EXPECT_TRUE(grid.ItemProps(2).readOnly);
  // A grid without a parent is a window, so this requires the fill to have shown the grid.
  EXPECT_TRUE(grid.isVisible() || !grid.isWindow());
  EXPECT_FALSE(inspector.inspectorFilling);
}

TEST_F(InspectorTest, PageRows) {
  SelectPage();
  ExpectRows(1, {{"PageName", "Page1"}, {"Caption", "Welcome"}, {"PageIcon", "[None]"},
                 {"BorderIcons", "Minimize"}, {"BorderStyle", ""}, {"WindowState", "Maximized"},
                 {"PositionBy", "Screen"}, {"PositionMargin", "7"}, {"Position", "BottomLeftCorner"},
                 {"StayOnTop", "True"}, {"Transparent", "False"}, {"TransparentColor", "clBlack"},
                 {"Font", "Tahoma"}, {"FontColor", "Custom"}, {"BackColor", "Custom"},
                 {"GradientStyle", "TopBottomMiddle"}, {"GradientColor", "clWhite"}, {"BackImage", "[None]"},
                 {"BackImageStyle", "Stretch"}, {"Alpha (%)", "100"}, {"Fade", "True"}, {"FadeInStep (%)", "10"},
                 {"FadeOutStep (%)", "10"}, {"MenuBarItems", "[None]"}, {"StatusBarPanels", "[Panels]"},
                 {"StatusBarFont", "Arial"}, {"StatusBarFontColor", "Custom"}, {"StatusBarHeight", "19"},
                 {"Cursor", "crDefault"}, {"Hint", ""}, {"PopupMenu", "[None]"}, {"Left", "30"}, {"Top", "0"},
                 {"Width", "696"}, {"Height", "480"}, {"OnShow", "[Actions]"}, {"OnClose", "[None]"},
                 {"OnClick", "[None]"}, {"OnDoubleClick", "[None]"}, {"OnMouseEnter", "[None]"},
                 {"OnMouseLeave", "[None]"}, {"OnMouseDown", "[None]"}, {"OnMouseUp", "[None]"}});
  // 43 rows checked from row 1, plus the row before them.
  EXPECT_EQ(grid.RowCount(), 44);
  const GroupStarts &s = inspector.starts;
  // Each group starts at its first row: Font 13, Alpha (%) 20, MenuBarItems 24, Cursor 29, Left 32
  // and OnShow 36.
  EXPECT_EQ(std::vector<int>({s.background, s.fade, s.bars, s.cursor, s.bounds, s.events}),
            std::vector<int>({13, 20, 24, 29, 32, 36}));
  EXPECT_EQ(grid.ItemProps(16).pickList.join(","),
            "None,TopBottom,BottomTop,LeftRight,RightLeft,MiddleTopBottom,TopBottomMiddle,MiddleLeftRight,LeftRightMiddle");
}

TEST_F(InspectorTest, ObjectRowsByKind) {
  SelectObject(&Panel());
  // Both rows show the generated name, so the test reads it from the object instead of fixing a
  // string.
  ExpectRows(1, {{"Name", Panel().name}, {"Caption", Panel().name}});  // a new panel shows its name
  ExpectRows(16, {{"Align", "None"}, {"Enabled", "True"}, {"Visible", "True"}, {"Locked", "False"},
                 {"Cursor", "crDefault"}, {"Hint", "tip"}, {"PopupMenu", "[None]"}, {"Left", "10"}, {"Top", "20"},
                 {"Width", std::to_string(Panel().control->width)},
                 {"Height", std::to_string(Panel().control->height)}, {"OnClick", "[Actions]"},
                 {"OnDoubleClick", "[None]"}, {"OnMouseEnter", "[None]"}, {"OnMouseLeave", "[None]"},
                 {"OnMouseDown", "[None]"}, {"OnMouseUp", "[None]"}});
  // Row 16 is Align for a panel, the first row of the block checked above.
  EXPECT_EQ(grid.ItemProps(16).pickList.join(","), "None,Left,Top,Right,Bottom,Client");

  // Objects without a control: only their "Name" row of their own, then the shared groups in the
  // kind's order.
  struct Case {
    uint8_t kind;
    // Row where each shared group starts, or kAbsent when the kind does not have that group.
    std::vector<int> starts;  // common, cursor, bounds, events
    int rows;
  };
  const int A = GroupStarts::kAbsent;
  // A tab sheet has no common or bounds group; a browser and a PDF reader have no cursor or event
  // group; a bevel has all four.
  for (const Case &c : {Case{kTabSheet, {A, 2, A, 5}, 10}, Case{kBrowser, {2, A, 6, A}, 9},
                        Case{kPDFReader, {2, A, 6, A}, 9}, Case{kBevel, {2, 6, 9, 13}, 18}}) {
    AuObject object;
    object.objectType = c.kind;
    // An allocated but empty popup menu must still read "[None]"; the check on the cursor group's
    // third row, PopupMenu, depends on this.
    object.popupMenu = std::make_unique<MenuItems>();  // created but empty
    SelectObject(&object);
    const GroupStarts &s = inspector.starts;
    EXPECT_EQ(std::vector<int>({s.common, s.cursor, s.bounds, s.events}), c.starts) << int(c.kind);
    // Minus one for the row before the first property row, so `rows` counts property rows only.
    EXPECT_EQ(grid.RowCount() - 1, c.rows) << int(c.kind);
    if (s.cursor != A) {
      EXPECT_EQ(grid.Value(s.cursor + 2).toStdString(), "[None]");
    }
  }

  // A node without data leaves the inspector hidden.
  grid.show();
  SelectObject(nullptr);
  EXPECT_TRUE(grid.isHidden());
  EXPECT_FALSE(inspector.inspectorFilling);
}

TEST_F(InspectorTest, EditsReachTheSavedDataFile) {
  SelectPage();
  Type("Caption", "Main menu");
  Pick("WindowState", "Normal");
  Pick("Position", "Center");
  Pick("GradientStyle", "MiddleLeftRight");
  Type("Alpha (%)", "150");
  Type("Width", "1");
  Type("Left", "-12");
  Type("Hint", "page tip");
  // Entering another row's editor leaves the typed cell.
  Type("Height", "1", false);
  EXPECT_EQ(live.height, 480);
  QFocusEvent focusIn(QEvent::FocusIn);
  // Only the focus entering the Top row's editor commits the pending Height text; the 1 is then
  // raised to the minimum of 2.
  QApplication::sendEvent(grid.ValueEditor(RowOf("Top")), &focusIn);
  EXPECT_EQ(live.height, 2);
  EXPECT_EQ(grid.Row(), RowOf("Top"));
  EXPECT_TRUE(live.pageModified);
  // Page edits mark only the page; the rename further down is the one that marks the project and
  // refreshes the page captions.
  EXPECT_FALSE(Globals().projectModified);
  // 150 is above the range, so the row shows 100 once the value has been brought into range.
  EXPECT_EQ(grid.Value(RowOf("Alpha (%)")).toStdString(), "100");
  EXPECT_EQ(grid.Value(RowOf("Width")).toStdString(), "2");
  Type("PageName", "Start");
  EXPECT_TRUE(Globals().projectModified);
  EXPECT_GT(host.captionUpdates, 0);

  live.pageModified = false;
  SelectObject(&Panel());
  Type("Hint", "new tip");
  Type("Left", "42");
  Pick("Visible", "False");
  Pick("Align", "Top");
  EXPECT_TRUE(live.pageModified);
  // The Visible row changes the stored object, not the control on the design surface.
  EXPECT_TRUE(Panel().control->visible);  // still shown on the design surface

  SelectProject();
  Type("ApplicationTitle", "Disc");
  // A page name that matches no page is still accepted, with no message, as the empty message list
  // below confirms.
  Type("ExitPage", "Nowhere");
  // 100 is below the minimum and is stored as 500, as the reload checks.
  Type("SplashScreenTime(ms)", "100");
  EXPECT_EQ(host.projectNode, "Disc");
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  ASSERT_TRUE(StorePage(live, *Project().pages[0])) << ui.Texts();
  // Saved as the designer saves: into a new file that then replaces the data file.
  ASSERT_TRUE(SaveProjectFile(ProjectFilePath() + ".new", ProjectFilePath())) << ui.Texts();
  std::filesystem::rename(ProjectFilePath() + ".new", ProjectFilePath());
  ResetProject(false);
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
  EXPECT_EQ(Project().applicationTitle, "Disc");
  EXPECT_EQ(Project().exitPage, "Nowhere");
  EXPECT_EQ(Project().splashScreenTime, 500);
  EXPECT_EQ(Project().splashScreen, "Second");  // a renamed page keeps its old name everywhere
  EXPECT_EQ(Project().pages[0]->name, "Start");
  ReloadLivePage();
  EXPECT_EQ(live.caption, "Main menu");
  EXPECT_EQ(live.pageWindowState, 0);
  EXPECT_EQ(live.position, 1);
  EXPECT_EQ(live.alpha, 100);
  EXPECT_EQ(live.width, 2);
  EXPECT_EQ(live.pageLeft, -12);
  EXPECT_EQ(live.rootObject.hint, "page tip");
  EXPECT_EQ(dynamic_cast<PanelControl &>(*live.rootObject.control).back.gradientStyle, 6);
  EXPECT_EQ(Panel().hint, "new tip");
  EXPECT_EQ(Panel().left, 42);
  EXPECT_FALSE(Panel().visible);
  EXPECT_EQ(Panel().align, 1);
}

TEST_F(InspectorTest, NumbersBroughtIntoRangeOrRefused) {
  struct Case {
    int level;
    std::string row, typed, shown;
    bool refused;
  };
  // `shown` is the expected text after the edit; for a refused entry the row must keep the text it
  // showed before. "$3E8" is hexadecimal for 1000, and 4294967296 is one more than the largest
  // 32-bit unsigned value.
  const std::vector<Case> cases = {
      {0, "SplashScreenTime(ms)", "100", "500", false},   {0, "SplashScreenTime(ms)", "200000", "99999", false},
      {0, "ExitPageTime(ms)", "$3E8", "1000", false},     {0, "ExitPageTime(ms)", "abc", "3000", true},
      {0, "ExitPageTime(ms)", "12x", "3000", true},       {0, "ExitPageTime(ms)", "4294967296", "3000", true},
      {1, "FadeInStep (%)", "0", "1", false},             {1, "Alpha (%)", "-5", "0", false},
      {1, "StatusBarHeight", "0", "1", false},            {1, "PositionMargin", "-2147483648", "-2147483648", false},
      {1, "Top", "abc", "0", true},                       {2, "Width", "1", "2", false},
      {2, "Top", "-7", "-7", false},                      {2, "Height", "", "", true},
  };
  for (const Case &c : cases) {
    ui.messages.clear();
    if (c.level == 0) SelectProject();
    else if (c.level == 1) SelectPage();
    else SelectObject(&Panel());
    const std::string before = grid.Value(RowOf(c.row)).toStdString();
    // Preset to true so a refusal shows up as the inspector clearing it.
    inspector.editAccepted = true;
    Type(c.row, c.typed);
    const std::string expectShown = c.refused ? before : c.shown;
    EXPECT_EQ(grid.Value(RowOf(c.row)).toStdString(), expectShown) << c.row << " " << c.typed;
    EXPECT_EQ(inspector.editAccepted, !c.refused) << c.row << " " << c.typed;
    if (c.refused) {
      ASSERT_EQ(ui.messages.size(), 1u) << c.typed;
      // The refusal message quotes the typed text exactly, even when it is empty.
      EXPECT_EQ(ui.messages[0].text, "\"" + c.typed + "\" is not a valid value.");
      EXPECT_EQ(ui.messages[0].title, "Information");
      EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    } else {
      EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
    }
  }
  // Each field keeps its last accepted value: 200000 was lowered to 99999, and the refused
  // ExitPageTime entries after "$3E8" left 1000 in place.
  EXPECT_EQ(Project().splashScreenTime, 99999);
  EXPECT_EQ(Project().exitPageTime, 1000);
  EXPECT_EQ(live.fadeInStep, 1);
  EXPECT_EQ(live.statusBarHeight, 1);
  EXPECT_EQ(Panel().control->width, 2);
}

TEST_F(InspectorTest, ButtonRowsAndFlags) {
  // A cancelled popup menu editor leaves a new, empty menu; a confirmed empty one removes it.
  SelectObject(&Panel());
  const int popup = RowOf("PopupMenu");
  grid.SetRow(popup);
  // With `menuAnswer` false the dialog is cancelled, yet the menu made for it stays, empty, and
  // the page is not marked.
  inspector.ValueEditEditButtonClick();
  EXPECT_TRUE(Panel().popupMenu);
  EXPECT_EQ(grid.Value(popup).toStdString(), "[Items]");
  EXPECT_FALSE(live.pageModified);
  host.menuAnswer = true;
  // A confirmed dialog that leaves the menu empty deletes it and marks the page.
  inspector.ValueEditEditButtonClick();
  EXPECT_FALSE(Panel().popupMenu);
  EXPECT_EQ(grid.Value(popup).toStdString(), "[None]");
  EXPECT_TRUE(live.pageModified);

  // Event rows name their list in the editor's caption; the project's are project-level.
  host.addAction = true;
  grid.SetRow(RowOf("OnMouseUp"));
  inspector.ValueEditEditButtonClick();
  EXPECT_EQ(Panel().onMouseUp.size(), 1u);
  EXPECT_EQ(grid.Value(RowOf("OnMouseUp")).toStdString(), "[Actions]");
  SelectPage();
  grid.SetRow(RowOf("OnClose"));
  inspector.ValueEditEditButtonClick();
  EXPECT_EQ(live.onClose.size(), 1u);
  SelectProject();
  grid.SetRow(RowOf("OnExit"));
  inspector.ValueEditEditButtonClick();
  EXPECT_EQ(Project().onExit.size(), 1u);
  // The captions show the order of the three edits and that only the project's OnExit list is
  // project-level.
  EXPECT_EQ(host.captions, std::vector<std::string>({"Actions (OnMouseUp)", "Actions (OnClose)",
                                                     "Actions (OnExit) project"}));
  // An editor not built yet answers as a cancelled dialog: nothing changes.
  grid.SetRow(2);
  const int frames = host.frames;
  inspector.ValueEditEditButtonClick();
  EXPECT_EQ(grid.Value(2).toStdString(), "[FileInformation]");
  EXPECT_EQ(host.frames, frames);

  // A splitter aligned to the top takes the vertical split cursor; a text outside the pick list
  // changes nothing but still marks the page.
  AuObject *splitter = CreateObjectAt(&live.rootObject, kSplitter, 0, &live, 0);
  ASSERT_TRUE(splitter);
  SelectObject(splitter);
  Pick("Align", "Top");
  EXPECT_EQ(splitter->cursor, -15);
  Pick("Align", "Left");
  EXPECT_EQ(splitter->cursor, -14);
  live.pageModified = false;
  // "Sideways" is not in the Align pick list, so the alignment keeps the value from the Left pick,
  // yet the page is still marked modified.
  inspector.SetValue(RowOf("Align"), "Sideways");  // as a change of the grid's strings
  EXPECT_EQ(splitter->align, 3);
  EXPECT_TRUE(live.pageModified);
}

TEST(InspectorPercent, AlphaAndPercent) {
  // 127 and 128 both map to 50 percent, since 127 × 100 / 255 is about 49.8 and 128 × 100 / 255 is
  // about 50.2.
  const std::vector<std::pair<int, int>> toPercent = {{0, 0}, {127, 50}, {128, 50}, {255, 100}, {51, 20}};
  for (auto [alpha, percent] : toPercent) EXPECT_EQ(AlphaToPercent(alpha), percent) << alpha;
  // The expected pairs fix the halfway cases: 10 percent (25.5) gives 26, 50 percent (127.5) gives
  // 128 and 30 percent (76.5) gives 76.
  const std::vector<std::pair<int, int>> toAlpha = {{0, 0}, {10, 26}, {50, 128}, {100, 255}, {30, 76}};
  for (auto [percent, alpha] : toAlpha) EXPECT_EQ(PercentToAlpha(percent), alpha) << percent;
}

}  // namespace
}  // namespace autorun
