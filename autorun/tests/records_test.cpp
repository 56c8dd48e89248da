// The stored records of objects, actions, menu items, status panels and object-name trees, read
// from hand-made bytes of their layouts and written back byte for byte; the object factory with
// the kinds whose controls are built and those that are not.
#include <gtest/gtest.h>

#include "autorun/globals.h"
#include "autorun/panel_control.h"
#include "autorun/records.h"
#include "byte_builder.h"
#include "platform/debug_output.h"
#include "recording_ui.h"

namespace autorun {
namespace {

// Globals are reset on both sides of each test so that designer mode or other flags set by one
// test cannot reach the next. ui keeps every message so a failing read can print what it showed.
class Records : public ::testing::Test {
 protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }
  RecordingUiScope ui;
};

// Offsets in a record named "X": ObjectType follows the version, Name and Hint; the action lists
// follow the flags, cursor and bounds.
constexpr size_t kKindAt = 4 + (4 + 1) + (4 + 6);
// For "X": 4 (version) + 5 ("X") + 10 ("a hint") = 19 for the kind byte; 19 + 1 kind + 5 flag
// bytes + 2 cursor + 16 bounds = 43 where the lists start. A longer name shifts both.
constexpr size_t kListsAt = kKindAt + 1 + 5 + 2 + 16;

// Writes n zero counts, one per empty list.
Bytes EmptyLists(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.i32(0);
  return b;
}

// A Panel object record with the given class-block version and child records appended.
Bytes PanelRecord(const std::string &name, int32_t classVersion, std::vector<Bytes> children = {}) {
  Bytes b;
  b.i32(0).str(name).str("a hint").u8(0).u8(1).u8(0).u8(5).u8(0).u8(1).i16(-21).i32(1).i32(2).i32(300).i32(200);
  // Six empty action lists followed by one more zero count, which ObjectRecordLayout shows also
  // clears the popup menu.
  b.raw(EmptyLists(6).b).i32(0);
  b.i32(classVersion);
  // The panel's class block; ObjectRecordLayout reads "Hi" back as the background caption, 6 as
  // its gradient style and 0x112233 as its gradient colour.
  b.i32(0).str("").str("Hi").u8(0).u8(2).u8(3).u8(6).i32(0x112233).u8(2).u8(1).i32(0x00FFFFFF).i32(0x00404040);
  b.i32(0x00C0C0C0).u8(1).font("Arial", 0, 10, 1, 1);
  // The child count comes first, then each child as a full record of its own, so nesting is
  // expressed by containment.
  b.i32(int32_t(children.size()));
  for (const Bytes &c : children) b.raw(c.b);
  return b;
}

TEST_F(Records, ActionRecordLayout) {
  // The same bytes serve as input and as the expected output, so a field the reader skips or the
  // writer reorders shows up as a byte mismatch.
  const Bytes fixture = Bytes()
                            .i32(1)  // list of one
                            .i32(0).u8(5).str("a").str("").str("xyz").u8(2).i32(-1)
                            .i32(0)                                      // no picture
                            .i32(1).font("Tahoma", 0xFF000008, 8, 1, 4)  // a font
                            .i32(1)                                      // ThenActions: one
                            .i32(0).u8(47).str("").str("").str("").u8(0).i32(0).i32(0).i32(0).i32(0).i32(0)
                            .i32(0);  // ElseActions
  MemoryStream in(fixture.b);
  AuActions list;
  // Pre-filling the list shows that ReadActions replaces its contents rather than appending: one
  // item read still leaves a size of 1.
  list.push_back(std::make_unique<AuAction>());  // replaced by what is read
  ASSERT_TRUE(ReadActions(&in, list)) << ui.Texts();
  ASSERT_EQ(list.size(), 1u);
  const AuAction &a = *list[0];
  EXPECT_EQ(a.actionType, 5);
  EXPECT_EQ(a.param3, "xyz");
  EXPECT_EQ(a.value, -1);
  EXPECT_FALSE(a.picture);
  ASSERT_TRUE(a.font);
  EXPECT_EQ(a.font->style, Font::Underline);
  ASSERT_EQ(a.thenActions.size(), 1u);
  EXPECT_EQ(a.thenActions[0]->actionType, 47);

  MemoryStream out;
  ASSERT_TRUE(WriteActions(&out, list));
  EXPECT_EQ(out.Bytes(), fixture.b);
}

TEST_F(Records, ActionWithEmptyPictureStoresNoPicture) {
  AuAction a;
  a.picture = std::make_unique<Picture>();
  MemoryStream out;
  ASSERT_TRUE(WriteAction(&out, a));
  // The layout of the nested action in the previous fixture, with type 0: the picture flag is
  // written as 0 because a default Picture counts as empty.
  EXPECT_EQ(out.Bytes(), Bytes().i32(0).u8(0).str("").str("").str("").u8(0).i32(0).i32(0).i32(0).i32(0).i32(0).b);
  out.Seek(0);
  AuAction back;
  back.picture = std::make_unique<Picture>(Picture{"TBitmap", {'B', 'M'}});
  ASSERT_TRUE(ReadAction(&out, back));
  EXPECT_FALSE(back.picture);  // a flag below 1 frees the picture the action held
}

TEST_F(Records, MenuItemAndStatusPanelLayouts) {
  const Bytes item = Bytes()
                         .i32(0).str("File").str(std::string("tip\x01\0\0\0\0", 8)).u16(0x4046)
                         .u8(0).u8(3).u8(1).u8(0).u8(1).u8(0).u8(1).str("")
                         .i32(1)
                         .i32(0).str("Open").str("").u16(0).u8(1).u8(0).u8(1).u8(1).u8(0).u8(1).u8(0).str("").i32(0);
  MemoryStream in(item.b);
  MenuItem read;
  ASSERT_TRUE(ReadMenuItem(&in, &read)) << ui.Texts();
  // The stored hint is "tip" plus a hidden tail. ExtractHintText returns only the visible text,
  // while HintToActions decodes the tail into an action list, here an empty one.
  EXPECT_EQ(ExtractHintText(read.hint), "tip");
  AuActions actions;
  EXPECT_TRUE(HintToActions(read.hint, actions));
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(read.shortCut, 0x4046);
  EXPECT_EQ(read.groupIndex, 3);
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0]->caption, "Open");
  EXPECT_FALSE(read.items[0]->visible);

  std::string hint;
  // Rebuilding the hint from its text and its (empty) list must give exactly the stored string, so
  // hints survive a read and a write.
  ASSERT_TRUE(ActionsToHint(hint, "tip", actions));
  EXPECT_EQ(hint, read.hint);  // an empty list: the hint, #1 and four zero bytes

  MemoryStream out;
  ASSERT_TRUE(WriteMenuItem(&out, read));
  EXPECT_EQ(out.Bytes(), item.b);

  in.Seek(0);
  // With nullptr the item and its children are consumed but not kept; nothing remaining proves the
  // reader ends exactly after the record.
  ASSERT_TRUE(ReadMenuItem(&in, nullptr));  // read and dropped
  EXPECT_EQ(in.Remaining(), 0u);

  // Version 0, then the three fields compared with StatusPanel{2, "Ready", 120}.
  const Bytes panel = Bytes().i32(0).u8(2).str("Ready").i32(120);
  MemoryStream panelIn(panel.b);
  StatusPanel p;
  ASSERT_TRUE(ReadStatusPanel(&panelIn, p));
  EXPECT_EQ(p, (StatusPanel{2, "Ready", 120}));
  MemoryStream panelOut;
  ASSERT_TRUE(WriteStatusPanel(&panelOut, p));
  EXPECT_EQ(panelOut.Bytes(), panel.b);
}

TEST_F(Records, ObjectRecordLayout) {
  const Bytes child = PanelRecord("Inner", 0);
  // An outer panel holding an inner one checks child reading, the parent link between controls and
  // nested writing in one fixture.
  const Bytes fixture = PanelRecord("Outer", 0, {child});
  MemoryStream in(fixture.b);
  AuObject o;
  // Set beforehand so that the stored zero count is seen to remove an existing popup menu.
  o.popupMenu = std::make_unique<MenuItems>();
  ASSERT_TRUE(ReadAuObject(&in, o, nullptr, true, nullptr)) << ui.Texts();
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(o.name, "Outer");
  EXPECT_EQ(o.hint, "a hint");
  EXPECT_FALSE(o.visible);
  EXPECT_TRUE(o.windowTitleBar);
  EXPECT_EQ(o.cursor, -21);
  EXPECT_EQ(o.width, 300);
  EXPECT_FALSE(o.popupMenu);  // a stored count of 0 removes the popup menu
  auto *panel = dynamic_cast<PanelControl *>(o.control.get());
  ASSERT_TRUE(panel);
  // The control maps back to the object that owns it.
  EXPECT_EQ(ObjectOfControl(panel), &o);
  EXPECT_FALSE(panel->visible);  // the player keeps the stored visibility
  EXPECT_EQ(panel->back.caption, "Hi");
  EXPECT_EQ(panel->back.gradientStyle, 6);
  EXPECT_EQ(panel->back.gradientColor, 0x112233);
  EXPECT_EQ(panel->color, 0x00C0C0C0);
  EXPECT_EQ(panel->font.size, 10);
  ASSERT_EQ(o.children.size(), 1u);
  EXPECT_EQ(o.children[0]->name, "Inner");
  EXPECT_EQ(o.children[0]->control->parent, panel);

  MemoryStream out;
  ASSERT_TRUE(WriteAuObject(&out, o));
  EXPECT_EQ(out.Bytes(), fixture.b);

  ObjectInfo tree;
  // The name tree keeps only names and shape: each node is version 0, the name, one byte, the
  // child count, then its children in order.
  BuildObjectInfo(o, tree);
  MemoryStream treeOut;
  ASSERT_TRUE(WriteObjectInfo(&treeOut, tree));
  const Bytes treeBytes = Bytes().i32(0).str("Outer").u8(0).i32(1).i32(0).str("Inner").u8(0).i32(0);
  EXPECT_EQ(treeOut.Bytes(), treeBytes.b);
  treeOut.Seek(0);
  ObjectInfo back;
  ASSERT_TRUE(ReadObjectInfo(&treeOut, back));
  ASSERT_EQ(back.children.size(), 1u);
  EXPECT_EQ(back.children[0]->name, "Inner");
}

TEST_F(Records, DesignerShowsHiddenObjectsAndKeepsTheirValue) {
  // In the designer a record stored as hidden gets a visible control, while o.visible keeps the
  // stored false, so saving writes the same bytes back.
  Globals().isDesigner = true;
  const Bytes fixture = PanelRecord("Hidden", 0);
  MemoryStream in(fixture.b);
  AuObject o;
  ASSERT_TRUE(ReadAuObject(&in, o, nullptr, false, nullptr));
  EXPECT_TRUE(o.control->visible);
  EXPECT_FALSE(o.visible);
  MemoryStream out;
  ASSERT_TRUE(WriteAuObject(&out, o));
  EXPECT_EQ(out.Bytes(), fixture.b);
}

TEST_F(Records, RefusedRecords) {
  auto withKind = [](uint8_t kind) {
    Bytes b = PanelRecord("X", 0);
    // Overwrites only the kind byte at offset 19, leaving the rest a valid panel record.
    b.b[kKindAt] = kind;
    return b;
  };
  Bytes deep;
  // Each round opens a list of one action whose ThenActions count begins the next round, giving
  // kMaxNesting + 1 levels. The reader refuses at the limit, before it needs the rest of the
  // bytes.
  for (int i = 0; i <= kMaxNesting; ++i) deep.i32(1).i32(0).u8(0).str("").str("").str("").u8(0).i32(0).i32(0).i32(0);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // The count cases swap a stored count for one far beyond the bytes left (1000000 children,
  // 0x7FFFFFFF actions). They expect a "No data available" refusal rather than an attempt to read
  // that many.
  const std::vector<Case> cases = {
      {"kind 36", withKind(36).b, "Error: Unknown object type, maybe file version has problem.\n"},
      {"record version 1", [] { Bytes b = PanelRecord("X", 0); b.b[0] = 1; return b.b; }(),
       "Data Error: Invalid data, maybe software version problem.\n"},
      {"panel class block version 1", PanelRecord("X", 1).b, "Data Error: Invalid data, maybe software version problem.\n"},
      {"a kind whose control is not built (a placeholder stands in for the browser's)",
       withKind(25).b, "Error: Function not implemented (Error Code: 38/5432).\n"},
      {"child count beyond the data", [] { Bytes b = PanelRecord("X", 0); b.b.resize(b.b.size() - 4); b.i32(1000000); return b.b; }(),
       "Error: No data available (Error Code: 61/5514).\n"},
      {"action count beyond the data", [] { Bytes b = PanelRecord("X", 0); b.b.resize(kListsAt); b.i32(0x7FFFFFFF); return b.b; }(),
       "Error: No data available (Error Code: 61/5512).\n"},
      {"nesting deeper than the limit", [&] { Bytes b = PanelRecord("X", 0); b.b.resize(kListsAt); b.raw(deep.b); return b.b; }(),
       "Data Error: Invalid data, maybe software version problem.\n"},
  };
  // Every kind's control is built; the placeholder still guards a kind the factory cannot make.
  SetControlMaker(kBrowser, [](uint8_t kind) -> std::unique_ptr<ObjectControl> { return std::make_unique<PlaceholderControl>(kind); });
  // Each case gets its own recorder and debug capture, so a message or log line from one case
  // cannot satisfy another.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUiScope shown;
    plat::DebugCapture log;
    MemoryStream in(c.bytes);
    AuObject o;
    EXPECT_FALSE(ReadAuObject(&in, o, nullptr, false, nullptr));
    EXPECT_EQ(shown.Texts(), c.message);
    // Only the kind-25 case goes through the placeholder, so only it must log the not-built line.
    if (c.bytes[kKindAt] == 25) {
      EXPECT_TRUE(log.Contains("Browser control is not built yet"));
    }
  }
  // Clears the maker so later tests use the factory's own control for that kind.
  SetControlMaker(kBrowser, nullptr);
}

TEST_F(Records, NewObjectsOfEveryKind) {
  // Kinds run from 0 to 35; 36 and anything above get the fallback name.
  EXPECT_EQ(ObjectTypeName(0), "Panel");
  EXPECT_EQ(ObjectTypeName(9), "SimpleText");
  EXPECT_EQ(ObjectTypeName(35), "PDFReader");
  EXPECT_EQ(ObjectTypeName(36), "Unknow");
  EXPECT_EQ(ObjectTypeName(255), "Unknow");
  for (int kind = 0; kind < kObjectKindCount; ++kind) {
    SCOPED_TRACE(ObjectTypeName(kind));
    auto o = NewAuObject();
    o->objectType = uint8_t(kind);
    ASSERT_TRUE(CreateObjectControl(*o, nullptr, nullptr, nullptr));
    EXPECT_EQ(o->control->kind(), kind);
    // Minimum widths: 40 for a balloon, 0 for a tab sheet and 1 for every other kind.
    EXPECT_EQ(o->control->minWidth, kind == kBalloon ? 40 : kind == kTabSheet ? 0 : 1);
  }
  auto splitter = NewAuObject();
  splitter->objectType = kSplitter;
  ASSERT_TRUE(CreateObjectControl(*splitter, nullptr, nullptr, nullptr));
  EXPECT_EQ(splitter->align, 3);  // a new splitter takes its own alignment and cursor
  EXPECT_EQ(splitter->cursor, kCrHSplit);
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(Records, FreeingAnObjectFreesEveryList) {
  auto o = NewAuObject();
  // ActionLists yields every action list the object owns. One action in each, a nested ThenActions
  // entry and a child cover every kind of owned list, and the test passes only if nothing leaks.
  for (AuActions *list : o->ActionLists) list->push_back(std::make_unique<AuAction>());
  o->onMouseUp[0]->thenActions.push_back(std::make_unique<AuAction>());
  o->children.push_back(NewAuObject());
  o.reset();  // the sanitizer's leak check sees anything left behind
}

}  // namespace
}  // namespace autorun
