// The inspector's container rows and its text effect and fade groups, on a project written and
// read back by the data layer: the rows and values it fills, and edits typed or picked in the grid
// reaching the objects and the saved data file.
#include <gtest/gtest.h>

#include "autorun/container_controls.h"
#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/inspector/group_rows.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"
#include "autorun/text_controls.h"
#include "grid_driver.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

// The designer's side: an object selected on the live page, dialogs that answer with set values.
class GroupHost : public InspectorHost {
 public:
  // Level 2 is reported while an object is selected and -1 otherwise; no page is ever selected on
  // its own.
  int SelectedLevel() override { return object ? 2 : -1; }
  FormData *SelectedPage() override { return nullptr; }
  AuObject *SelectedObject() override { return object; }
  PageForm &LivePage() override { return *live; }
  void SetPageModified(bool modified) override { live->pageModified = modified; }
  void SetProjectModified(bool) override {}
  void RefreshDesignSurface() override { ++repaints; }
  void TakePageFrame() override {}
  void SetObjectNodeText(AuObject &, const std::string &text) override { nodeText = text; }
  void SetProjectNodeText(const std::string &) override {}
  void UpdatePageCaptions() override {}
  // The only color names the inspector can show here: black, white and red by value, "Custom" for
  // any other color, such as the default gray 0x808080.
  std::string ColorDisplayName(Color color) override {
    return color == 0 ? "clBlack" : color == 0xFFFFFF ? "clWhite" : color == 0xFF ? "clRed" : "Custom";
  }
  std::string CursorName(int16_t) override { return "crDefault"; }
  // Every color dialog answers red (0xFF) and is taken, so a button row's effect shows up in the
  // saved value.
  bool SelectColor(Color &color) override { return color = 0xFF, true; }
  // Every font dialog answers Verdana in white and is taken, which a font button turns into the
  // font name and a "clWhite" color row.
  bool PickFont(Font &font) override { return font.name = "Verdana", font.color = 0xFFFFFF, true; }
  // Only records which notebook asked; returning false means no sheet is made, so the test sees
  // the request and nothing else.
  bool AddTabSheet(AuObject &notebook) override { return sheetsAdded.push_back(&notebook), false; }

  AuObject *object = nullptr;
  PageForm *live = nullptr;
  int repaints = 0;
  std::string nodeText;
  std::vector<AuObject *> sheetsAdded;
};

// Runs as the designer on a fresh project whose live page is this fixture's own, with its folder
// as the project folder.
class InspectorGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    Globals().projectDir = folder.path();
    Globals().isDesigner = true;
    ResetProject(true, &live);
    host.live = &live;
  }
  void TearDown() override {
    ResetProject(false);
    ResetGlobals();
  }

  AuObject *Make(AuObject *parent, uint8_t kind, const std::string &name) {
    // A parent of nullptr means the page's root object; the name is set only when an object was
    // made.
    AuObject *object = CreateObjectAt(parent ? parent : &live.rootObject, kind, 10, &live, 10);
    if (object) object->name = name;
    return object;
  }
  // Writes the page into the data file and reads it back, as the designer's save and open do.
  void SaveAndReload() {
    // The host's selection is cleared first, since ResetProject frees the objects and would leave
    // the old pointer behind.
    host.object = nullptr;
    ASSERT_TRUE(StorePage(live, *Project().pages[0])) << ui.Texts();
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
    ResetPage(live, "");
    // After reloading, every object is new, so references taken before this call must be found
    // again by name.
    ASSERT_TRUE(LoadPageRecord(*Project().pages[0], live, 0)) << ui.Texts();
  }
  // Throws instead of returning null, so a missing object fails the test at once rather than being
  // dereferenced.
  AuObject &Find(const std::string &name) {
    AuObject *found = FindIn(live.rootObject, name);
    if (!found) throw std::runtime_error("no object " + name);
    return *found;
  }
  // Depth first in child order; with two objects of one name, the first in that order is returned.
  static AuObject *FindIn(AuObject &parent, const std::string &name) {
    for (auto &child : parent.children) {
      if (child->name == name) return child.get();
      if (AuObject *inner = FindIn(*child, name)) return inner;
    }
    return nullptr;
  }
  // The inspector reads the selection through the host, so the host's object must be set before
  // the grid is filled.
  void Select(AuObject &object) {
    host.object = &object;
    inspector.FillInspector();
  }
  void ExpectRows(int first, const test::RowTable &rows) { test::ExpectGridRows(grid, first, rows); }
  int RowOf(const std::string &label) { return test::GridRowOf(grid, label); }
  void Type(const std::string &label, const std::string &text) { test::TypeIntoRow(grid, RowOf(label), text); }
  void TypeAt(int row, const std::string &text) { test::TypeIntoRow(grid, row, text); }
  void Pick(const std::string &label, const std::string &text) { test::PickInRow(grid, RowOf(label), text); }
  // Makes the row current, then acts as a click on its edit button, which opens one of the host's
  // dialogs.
  void Button(const std::string &label) {
    grid.SetRow(RowOf(label));
    inspector.ValueEditEditButtonClick();
  }
  std::string Shown(const std::string &label) { return grid.Value(RowOf(label)).toStdString(); }
  QStringList PickList(const std::string &label) { return grid.ItemProps(RowOf(label)).pickList; }

  // Members are built in declaration order, so the application exists before the grid widget, and
  // the inspector after the grid and host it is given.
  QApplication &app = test::App();  // before the grid
  TempFolder folder;
  RecordingUiScope ui;
  PageForm live;
  GroupHost host;
  ValueListEditor grid;
  Inspector inspector{grid, host};
};

// Objects are set up, saved and reloaded, then each one's own rows from row 1 are compared and,
// where given, the name of the first shared row after them.
TEST_F(InspectorGroupsTest, ContainerRowsByKind) {
  AuObject *panel = Make(nullptr, kPanel, "Panel1");
  auto &p = dynamic_cast<PanelControl &>(*panel->control);
  p.back.caption = "Hello";
  p.back.border = 3;
  // Stored as 6, shown in the grid as "MiddleLeftRight".
  p.back.gradientStyle = 6;
  p.back.gradientColor = 0xFFFFFF;
  AuObject *framed = Make(nullptr, kPanel, "Framed");
  auto &f = dynamic_cast<PanelControl &>(*framed->control);
  f.borderStyle = 1;  // its own border wins over the painter's
  f.back.border = 2;
  f.back.caption = "Panel";
  AuObject *book = Make(nullptr, kTabNotebook, "Book");
  Make(book, kTabSheet, "First");
  Make(book, kTabSheet, "Second");
  dynamic_cast<TabSheetControl &>(*Find("First").control).caption = "One";
  Make(nullptr, kTabNotebook, "Empty");
  dynamic_cast<GroupBoxControl &>(*Make(nullptr, kGroupBox, "Group")->control).caption = "GroupBox";
  Make(nullptr, kScrollBox, "Scroll");
  AuObject *split = Make(nullptr, kSplitter, "Split");
  dynamic_cast<SplitterControl &>(*split->control).resizeStyle = 0;
  AuObject *bevel = Make(nullptr, kBevel, "Bev");
  dynamic_cast<BevelControl &>(*bevel->control).shape = 4;
  // The rows are then read from objects loaded from the data file, not from the ones set up above.
  SaveAndReload();

  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string firstShared;  // the row after the kind's own
  };
  const std::vector<Case> cases = {
      {"Panel1",
       {{"Name", "Panel1"}, {"Caption", "Hello"}, {"Font", "Arial"}, {"FontColor", "Custom"},
        {"Alignment", "Center"}, {"Layout", "Center"}, {"BackColor", "Custom"}, {"GradientStyle", "MiddleLeftRight"},
        {"GradientColor", "clWhite"}, {"BackImage", "[None]"}, {"BackImageStyle", "Stretch"},
        {"Border", "LeftLine"}, {"BorderStyle", "Raised"}, {"BorderColor", "Custom"}, {"ShadowColor", "Custom"}},
       "Align"},
      {"Framed", {{"Name", "Framed"}, {"Caption", "Panel"}}, ""},
      {"Book",
       {{"Name", "Book"}, {"AddTabSheet", "[Items]"}, {"Font", "Arial"}, {"FontColor", "Custom"},
        {"IconWidth", "16"}, {"IconHeight", "16"}, {"DefaultTabSheet", "First"}, {"TabStop", "False"},
        {"BackColor", "Custom"}},
       "Align"},
      {"Empty", {{"Name", "Empty"}, {"AddTabSheet", "[None]"}}, ""},
      {"First", {{"Name", "First"}, {"Caption", "One"}, {"Icon", "[None]"}}, "Cursor"},
      {"Group", {{"Name", "Group"}, {"Caption", "GroupBox"}, {"Font", "Arial"}, {"FontColor", "Custom"},
                 {"BackColor", "Custom"}}, "Align"},
      {"Scroll", {{"Name", "Scroll"}, {"Font", "Arial"}, {"FontColor", "Custom"}, {"BackColor", "Custom"},
                  {"Border", "True"}}, "Align"},
      {"Split", {{"Name", "Split"}, {"ResizeStyle", "None"}, {"Beveled", "False"}, {"Color", "Custom"}}, "Align"},
      {"Bev", {{"Name", "Bev"}, {"Shape", "LeftLine"}, {"Style", "Lowered"}}, "Align"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Select(Find(c.name));
    ExpectRows(1, c.rows);
    // An empty firstShared means the kind's shared rows are not checked.
    if (!c.firstShared.empty()) {
      EXPECT_EQ(grid.Key(static_cast<int>(c.rows.size()) + 1).toStdString(), c.firstShared);
    }
  }
  // The edge cases: "Standard" whatever the painter keeps, an empty notebook's default and list,
  // the splitter's "None" shown but not offered.
  Select(Find("Framed"));
  // Its own border style 1 shows as "Standard" although the painter still holds border 2; Panel1's
  // painter border 3, with its own style unset, shows as "LeftLine", the fifth entry, as
  // "Standard" sits between None and Box.
  EXPECT_EQ(Shown("Border"), "Standard");
  EXPECT_EQ(PickList("Border").join(","), "None,Standard,Box,Frame,LeftLine,TopLine,RightLine,BottomLine");
  Select(Find("Empty"));
  EXPECT_EQ(Shown("DefaultTabSheet"), "");
  EXPECT_TRUE(PickList("DefaultTabSheet").isEmpty());
  Select(Find("Book"));
  EXPECT_EQ(PickList("DefaultTabSheet").join(","), "First,Second");
  // The default sheet is shown by its current name, so a rename shows without storing anything
  // anew.
  Find("First").name = "Renamed";
  Select(Find("Book"));
  EXPECT_EQ(Shown("DefaultTabSheet"), "Renamed");
  // The splitter's stored 0 shows as "None", yet "None" is not in its list.
  Select(Find("Split"));
  EXPECT_EQ(PickList("ResizeStyle").join(","), "Line,Pattern,Update");
  Select(Find("Bev"));
  EXPECT_EQ(PickList("Shape").join(","), "Box,Frame,LeftLine,TopLine,RightLine,BottomLine,Spacer");
  // Bevel has three rows of its own from row 1, so its shared rows start at row 4.
  EXPECT_EQ(inspector.starts.common, 4);
}

// Edits are made through the grid only, then the page is saved and read back to check what reached
// the data file.
TEST_F(InspectorGroupsTest, ContainerEditsReachTheDataFile) {
  Make(nullptr, kPanel, "Panel1");
  AuObject *book = Make(nullptr, kTabNotebook, "Book");
  Make(book, kTabSheet, "Same");
  Make(book, kTabSheet, "Other");
  // Two sheets with one name, first and third, test which one a pick by name chooses.
  Make(book, kTabSheet, "Same");
  Make(nullptr, kScrollBox, "Scroll");
  Make(nullptr, kSplitter, "Split");
  Make(nullptr, kBevel, "Bev");
  SaveAndReload();

  // Cleared so the edits below are what must set it again.
  live.pageModified = false;
  Select(Find("Panel1"));
  Type("Caption", "Welcome");
  Pick("Alignment", "Right");
  Pick("GradientStyle", "TopBottomMiddle");
  Pick("Border", "TopLine");
  Pick("BorderStyle", "Flat");
  // The color dialog always answers red, which lands in the panel's color.
  Button("BackColor");
  // The font dialog sets the font and its color together, so the color row shows white at once.
  Button("Font");
  EXPECT_EQ(Shown("FontColor"), "clWhite");
  EXPECT_TRUE(live.pageModified);
  // A rename also updates the object's node text on the host.
  Type("Name", "Main");
  EXPECT_EQ(host.nodeText, "Main");

  Select(Find("Book"));
  Pick("DefaultTabSheet", "Other");
  Pick("DefaultTabSheet", "Same");  // two sheets share the name: the later one wins
  // 0 is below the least allowed width and becomes 1 without a message.
  Type("IconWidth", "0");           // at least 1
  Type("IconHeight", "24");
  Type("IconHeight", "big");        // refused, the stored value shows again
  EXPECT_EQ(Shown("IconHeight"), "24");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.Texts().find("\"big\" is not a valid value."), std::string::npos);
  Pick("TabStop", "True");
  Button("AddTabSheet");  // the designer adds it (its own test)
  // The button only asks the host; no sheet is made by the inspector.
  EXPECT_EQ(host.sheetsAdded, std::vector<AuObject *>({&Find("Book")}));

  Select(Find("Scroll"));
  Pick("Border", "False");
  Select(Find("Split"));
  Pick("ResizeStyle", "Update");
  Pick("Beveled", "True");
  Select(Find("Bev"));
  Pick("Shape", "Spacer");
  Pick("Style", "Raised");

  // The panel is now named "Main", so it is found by that name.
  SaveAndReload();
  auto &p = dynamic_cast<PanelControl &>(*Find("Main").control);
  EXPECT_EQ(p.back.caption, "Welcome");
  EXPECT_EQ(p.back.alignment, 1);
  EXPECT_EQ(p.back.gradientStyle, 7);
  // "TopLine", the sixth list entry, is stored as painter border 4, one less than its place in the
  // list, while the panel's own border style stays 0.
  EXPECT_EQ(p.back.border, 4);
  EXPECT_EQ(p.borderStyle, 0);
  EXPECT_EQ(p.back.borderStyle, 0);
  EXPECT_EQ(p.color, 0xFFu);
  EXPECT_EQ(p.font.name, "Verdana");
  auto &n = dynamic_cast<TabNotebookControl &>(*Find("Book").control);
  // The later of the two "Same" sheets, at position 2 counting from 0, is the default.
  EXPECT_EQ(n.defaultTabSheet, 2);
  EXPECT_EQ(n.iconWidth, 1);
  EXPECT_EQ(n.iconHeight, 24);
  EXPECT_EQ(n.tabStop, 1);
  EXPECT_EQ(dynamic_cast<ScrollBoxControl &>(*Find("Scroll").control).borderStyle, 0);
  auto &s = dynamic_cast<SplitterControl &>(*Find("Split").control);
  EXPECT_EQ(s.resizeStyle, 2);
  EXPECT_EQ(s.beveled, 1);
  auto &b = dynamic_cast<BevelControl &>(*Find("Bev").control);
  EXPECT_EQ(b.shape, 6);
  EXPECT_EQ(b.style, 1);

  // "Standard" gives the panel its own border and clears the painter's.
  Select(Find("Main"));
  Pick("Border", "Standard");
  EXPECT_EQ(p.borderStyle, 1);
  EXPECT_EQ(p.back.border, 0);
}

// Standard, image, fade and plain image kinds: their rows, then edits checked after a save and
// reload.
TEST_F(InspectorGroupsTest, ButtonAndImageRowsAndEdits) {
  auto &button = dynamic_cast<StandardButtonControl &>(*Make(nullptr, kButton, "Btn")->control);
  button.caption = "OK";
  button.isDefault = true;
  auto &image = dynamic_cast<ImageButtonControl &>(*Make(nullptr, kImageButton, "ImgBtn")->control);
  image.groupIndex = 12;
  image.down = true;
  image.normalFont.color = 0xFFFFFF;
  auto &fade = dynamic_cast<FadeButtonControl &>(*Make(nullptr, kFadeButton, "FadeBtn")->control);
  fade.caption = "Go";
  fade.imageLayout = 5;
  fade.fade.alpha = 80;
  // Stored as true, shown as the "Proportional" image style.
  dynamic_cast<ImageControl &>(*Make(nullptr, kImage, "Pic")->control).proportional = true;
  SaveAndReload();

  Select(Find("Btn"));
  ExpectRows(1, {{"Name", "Btn"}, {"Caption", "OK"}, {"Font", "Arial"}, {"FontColor", "Custom"}, {"Default", "True"},
                 {"Cancel", "False"}, {"TabStop", "True"}, {"WordWrap", "False"}, {"Align", "None"}});
  Select(Find("ImgBtn"));
  ExpectRows(1, {{"Name", "ImgBtn"}, {"Caption", "New ImageButton"}, {"NormalFont", "Arial"},
                 {"NormalFontColor", "clWhite"}, {"MouseOverFont", "Arial"}, {"MouseOverFontColor", "Custom"},
                 {"MouseDownFont", "Arial"}, {"MouseDownFontColor", "clBlack"}, {"DisabledFont", "Arial"},
                 {"DisabledFontColor", "Custom"}, {"NormalImage", "[None]"}, {"MouseOverImage", "[None]"},
                 {"MouseDownImage", "[None]"}, {"DisabledImage", "[None]"}, {"ButtonStyle", "Themes"},
                 {"Margin", "10"}, {"Spacing", "0"}, {"ImageLayout", "Left"}, {"DownSlide", "True"}, {"Group", ""},
                 {"Down", "True"}, {"AllowAllUp", "False"}, {"OnSelect", "[None]"}, {"SelectActions", "[None]"},
                 {"Align", "None"}});
  EXPECT_FALSE(grid.ItemProps(RowOf("DisabledImage")).readOnly);  // typed text is taken too
  Select(Find("FadeBtn"));
  ExpectRows(1, {{"Name", "FadeBtn"}, {"Caption", "Go"}, {"Font", "Arial"}, {"FontColor", "Custom"},
                 {"Image", "[None]"}, {"ImageLayout", "Stretch"}, {"Spacing", "5"}, {"Margin", "5"},
                 {"BackColor", "Custom"}, {"BorderColor", "Custom"}, {"Alpha (%)", "80"}});
  // The fade button's own rows take rows 1 to 10, so its fade group begins at row 11.
  EXPECT_EQ(inspector.starts.fade, 11);
  // The fade group has seven rows, 11 to 17, so the shared rows follow at 18.
  EXPECT_EQ(grid.Key(18).toStdString(), "Align");
  // The stored layout 5 showed as "Stretch", yet the fade button's list does not offer it.
  EXPECT_EQ(PickList("ImageLayout").join(","), "Left,Top,Right,Bottom,Center");
  Select(Find("Pic"));
  ExpectRows(1, {{"Name", "Pic"}, {"Image", "[None]"}, {"ImageStyle", "Proportional"}, {"Transparent", "False"},
                 {"WindowTitleBar", "False"}, {"Align", "None"}});

  // Edits.
  Select(Find("Btn"));
  Pick("Cancel", "True");
  const int repaints = host.repaints;
  Pick("TabStop", "False");
  // Both picks happen on the same selection, so an unchanged count means the TabStop change made
  // no repaint.
  EXPECT_EQ(host.repaints, repaints);  // no repaint for TabStop
  Select(Find("ImgBtn"));
  // The image button's margin goes no lower than 0; its spacing keeps -5.
  Type("Margin", "-5");
  Type("Spacing", "-5");
  Pick("ImageLayout", "Stretch");
  // Choosing no group sets the group index to 0 and also clears the pressed state.
  Pick("Group", "NoGroup");  // releases the pressed button
  Button("MouseDownFont");
  EXPECT_EQ(Shown("MouseDownFontColor"), "clWhite");
  Select(Find("FadeBtn"));
  Type("Margin", "-1");
  Type("Spacing", "-3");
  Type("FadeInStep (%)", "0");
  Pick("ImageLayout", "Top");
  Button("BorderColor");
  Select(Find("Pic"));
  Pick("ImageStyle", "Stretch");
  Pick("WindowTitleBar", "True");

  // Values typed out of range were limited when typed, so what was saved is the limited value.
  SaveAndReload();
  const auto &b = dynamic_cast<StandardButtonControl &>(*Find("Btn").control);
  EXPECT_TRUE(b.cancel);
  EXPECT_FALSE(b.tabStop);
  const auto &i = dynamic_cast<ImageButtonControl &>(*Find("ImgBtn").control);
  EXPECT_EQ(i.margin, 0);
  EXPECT_EQ(i.spacing, -5);
  EXPECT_EQ(i.imageLayout, 5);
  EXPECT_EQ(i.groupIndex, 0);
  EXPECT_FALSE(i.down);
  EXPECT_EQ(i.mouseDownFont.name, "Verdana");
  const auto &f = dynamic_cast<FadeButtonControl &>(*Find("FadeBtn").control);
  EXPECT_EQ(f.margin, 0);
  EXPECT_EQ(f.spacing, -3);
  EXPECT_EQ(f.fade.fadeInStep, 1);
  // "Top" is stored as 1 in the fade button's layout.
  EXPECT_EQ(f.imageLayout, 1);
  EXPECT_EQ(f.borderColor, 0xFFu);
  const auto &pic = dynamic_cast<ImageControl &>(*Find("Pic").control);
  EXPECT_FALSE(pic.proportional);
  // The image styles are one choice over three flags: picking "Stretch" clears proportional and
  // center.
  EXPECT_TRUE(pic.stretch);
  EXPECT_FALSE(pic.center);
  EXPECT_TRUE(Find("Pic").windowTitleBar);
  Select(Find("Pic"));
  EXPECT_EQ(Shown("ImageStyle"), "Stretch");
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

// The groups as an effect text's kind fills and applies them: the Label's effect and fade.
void FillLabel(Inspector &in, AuObject &object) {
  auto &label = dynamic_cast<LabelControl &>(*object.control);
  AddEffectRows(in, label.effect.fontEffect);
  AddFadeRows(in, label.fade);
}
void ChangeLabel(Inspector &in, AuObject &object, int row) {
  auto &label = dynamic_cast<LabelControl &>(*object.control);
  // The fade rows get a row only when the effect rows did not take it, as || stops at the first
  // true result.
  ChangeEffectRows(in, label.effect.fontEffect, row) || ChangeFadeRows(in, label.fade, row);
}
void ValidateLabel(Inspector &in, AuObject &object, int row) {
  auto &label = dynamic_cast<LabelControl &>(*object.control);
  // The fade group is given the effect's alpha as well, so an "Alpha (%)" typed there is stored in
  // both.
  ValidateEffectRows(in, label.effect.fontEffect, row) ||
      ValidateFadeRows(in, label.fade, row, &label.effect.fontEffect.alpha);
}
void EditLabel(Inspector &in, AuObject &object, int row) {
  EditEffectRows(in, dynamic_cast<LabelControl &>(*object.control).effect.fontEffect, row);
}
// The Link's two groups on a Label's effects: the normal one and the fade's stand-in hover one.
TextEffect hoverEffect;
// The second group is marked as the hover one and stored in the file-scope hoverEffect, which
// keeps its values after the test.
void FillLink(Inspector &in, AuObject &object) {
  AddLinkEffectRows(in, dynamic_cast<LabelControl &>(*object.control).effect.fontEffect, false);
  AddLinkEffectRows(in, hoverEffect, true);
}
void ValidateLink(Inspector &in, AuObject &object, int row) {
  // Validation of the hover group runs only when the normal group did not take the row.
  ValidateEffectRows(in, dynamic_cast<LabelControl &>(*object.control).effect.fontEffect, row, true, false) ||
      ValidateEffectRows(in, hoverEffect, row, true, true);
}

TEST_F(InspectorGroupsTest, EffectAndFadeRows) {
  // Replaces the label kind's own rows with the four callbacks above until the end of this test.
  SetKindRows(kLabel, {FillLabel, ChangeLabel, ValidateLabel, EditLabel});
  AuObject *label = Make(nullptr, kLabel, "Label1");
  TextEffect &e = dynamic_cast<LabelControl &>(*label->control).effect.fontEffect;
  e.gradual.enabled = false;
  e.gradual.style = 3;
  e.texture.mode = 7;
  e.shadow = TextEffect::Shadow{};
  e.shadow.offsetX = -3;
  SaveAndReload();
  struct NoiseCase {
    int stored;
    std::string shown;
  };
  // Noise is stored as 0 to 255 and shown as a percent: 128 shows 50 and 3 shows 1; the loop ends
  // on 128, so the rows below show 50.
  for (const NoiseCase &c : {NoiseCase{255, "100"}, NoiseCase{1, "0"}, NoiseCase{3, "1"}, NoiseCase{128, "50"}}) {
    dynamic_cast<LabelControl &>(*Find("Label1").control).effect.fontEffect.noise = c.stored;
    Select(Find("Label1"));
    EXPECT_EQ(Shown("Noise (%)"), c.shown) << c.stored;
  }
  ExpectRows(inspector.starts.effect,
             {{"TextAngle", "0"}, {"Spray (%)", "0"}, {"Blur (%)", "0"}, {"Noise (%)", "50"}, {"HorzMirror", "False"},
              {"VertMirror", "False"}, {"Outline", "False"}, {"GradientStyle", "None"}, {"GradientColor", "clWhite"},
              {"TextureImage", "[None]"}, {"TextureStyle", ""}, {"Shadow", "False"}, {"ShadowColor", "Custom"},
              {"ShadowAlpha (%)", "70"}, {"ShadowBlur (%)", "1"}, {"ShadowXOff", "-3"}, {"ShadowYOff", "2"},
              {"Alpha (%)", "100"}, {"Fade", "True"}, {"FadeInStep (%)", "10"}, {"FadeOutStep (%)", "10"},
              {"MouseAlphaEnabled", "False"}, {"MouseOverAlpha", "100"}, {"MouseDownAlpha", "50"}});
  // The effect group has 17 rows, TextAngle to ShadowYOff, before the fade rows begin.
  EXPECT_EQ(inspector.starts.fade, inspector.starts.effect + 17);
  // The inspector keeps its own copies of the gradient end and shadow colors; 0x808080 is shown as
  // "Custom".
  EXPECT_EQ(inspector.effectEndColor, 0xFFFFFFu);
  EXPECT_EQ(inspector.effectShadowColor, 0x808080u);

  // Typed and picked values, limited as each row's range says.
  struct TypeCase {
    std::string label, typed, shown;
  };
  // Angles stop at ±360 and percents at 0 to 100; shadow offsets wrap as a signed byte, 200 - 256
  // = -56, and "$FF" is read as 255 and wraps to -1.
  for (const TypeCase &c : {TypeCase{"TextAngle", "400", "360"}, TypeCase{"TextAngle", "-400", "-360"},
                            TypeCase{"Noise (%)", "30", "30"}, TypeCase{"Spray (%)", "150", "100"},
                            TypeCase{"ShadowXOff", "200", "-56"}, TypeCase{"ShadowYOff", "$FF", "-1"},
                            TypeCase{"ShadowAlpha (%)", "-1", "0"}, TypeCase{"FadeInStep (%)", "0", "1"},
                            TypeCase{"FadeOutStep (%)", "7", "7"}, TypeCase{"MouseDownAlpha", "x1", "50"},
                            TypeCase{"Alpha (%)", "60", "60"}}) {
    Type(c.label, c.typed);
    EXPECT_EQ(Shown(c.label), c.shown) << c.label << " " << c.typed;
  }
  // Limited values are taken without a message; only text that is not a number, "x1", is refused.
  EXPECT_EQ(ui.messages.size(), 1u) << ui.Texts();  // "x1" only
  Pick("GradientStyle", "BottomToTop");
  // "None" turns the gradient off but keeps the style chosen before.
  Pick("GradientStyle", "None");  // off, the style kept
  Pick("TextureStyle", "Center");
  Pick("Shadow", "True");
  Pick("MouseAlphaEnabled", "True");
  Button("ShadowColor");
  EXPECT_EQ(inspector.effectShadowColor, 0xFFu);
  // A typed 50 is stored as 128, as 50 × 255 / 100 = 127.5 and 128 is checked after the reload.
  Type("Noise (%)", "50");
  EXPECT_EQ(Shown("Noise (%)"), "50");

  SaveAndReload();
  const auto &l = dynamic_cast<LabelControl &>(*Find("Label1").control);
  const TextEffect &r = l.effect.fontEffect;
  EXPECT_EQ(r.angle, -360);
  EXPECT_EQ(r.noise, 128);
  EXPECT_EQ(r.spray, 100);
  EXPECT_EQ(r.shadow.offsetX, -56);
  EXPECT_EQ(r.shadow.offsetY, -1);
  EXPECT_EQ(r.shadow.alpha, 0);
  EXPECT_TRUE(r.shadow.enabled);
  EXPECT_EQ(r.shadow.color, 0xFFu);
  EXPECT_FALSE(r.gradual.enabled);
  EXPECT_EQ(r.gradual.style, 3);
  // "Center" is stored as texture mode 2.
  EXPECT_EQ(r.texture.mode, 2);
  EXPECT_EQ(r.alpha, 60);
  // One "Alpha (%)" edit set both the effect's and the fade's alpha to 60.
  EXPECT_EQ(l.fade.alpha, 60);
  EXPECT_EQ(l.fade.fadeInStep, 1);
  EXPECT_EQ(l.fade.fadeOutStep, 7);
  EXPECT_EQ(l.fade.mouseDownAlpha, 50);
  EXPECT_TRUE(l.fade.mouseAlphaEnabled);

  // The Link's groups: 19 rows each, the second's own start.
  SetKindRows(kLabel, {FillLink, nullptr, ValidateLink, nullptr});
  Select(Find("Label1"));
  // Each link group has 19 rows, so the hover group starts 19 rows after the normal one.
  EXPECT_EQ(inspector.starts.hoverEffect, inspector.starts.effect + 19);
  ExpectRows(inspector.starts.effect, {{"Angle", "-360"}, {"Alpha (%)", "60"}, {"Spray (%)", "100"}});
  EXPECT_EQ(grid.Key(inspector.starts.effect + 9).toStdString(), "GradientStart");
  EXPECT_EQ(grid.Key(inspector.starts.effect + 10).toStdString(), "GradientEnd");
  // Row 1 of a link group is its alpha.
  TypeAt(inspector.starts.hoverEffect + 1, "40");
  // Row 17 is a shadow offset: -129 wraps as a signed byte to 127.
  TypeAt(inspector.starts.hoverEffect + 17, "-129");
  EXPECT_EQ(hoverEffect.alpha, 40);
  EXPECT_EQ(hoverEffect.shadow.offsetX, 127);
  EXPECT_EQ(r.alpha, 60);  // the normal group is left alone
  TypeAt(inspector.starts.effect + 1, "101");
  // 101 is limited to 100 on the normal group only.
  EXPECT_EQ(r.alpha, 100);
  // Clears the label kind's callbacks so the test leaves no rows registered.
  SetKindRows(kLabel, {});
}

}  // namespace
}  // namespace autorun
