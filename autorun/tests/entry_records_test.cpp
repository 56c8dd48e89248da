// Lists, list views, tree views and input objects on the data side: class blocks read from
// hand-made bytes and written back byte for byte, hostile counts and nesting refused with the
// message and number, the ListBox's selection after reading, the entry layout, the tree's expansion
// and the list it fills, the login checks and the entries the pick lists offer.
#include <gtest/gtest.h>

#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/login_check.h"
#include "autorun/lookup.h"
#include "byte_builder.h"
#include "recording_ui.h"

namespace autorun {
namespace {

// A GIF of one pixel: a picture the reader accepts.
const std::vector<uint8_t> kGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};

// Writes a picture as its class name, then the byte count as a u32, then the raw bytes; the count
// is taken from kGif.size(), so it always matches the payload that follows.
Bytes &Icon(Bytes &b) { return b.str("TGIFImage").u32(uint32_t(kGif.size())).raw(kGif); }
// An action list of one ShowMessage action.
Bytes &OneAction(Bytes &b, const std::string &text) {
  // The leading 1 is the number of actions in the list, just as NoActions writes a lone 0 for an
  // empty list; the action's message text is the caller's text.
  return b.i32(1).i32(0).u8(42).str(text).str("title").str("").u8(0).i32(1).i32(0).i32(0).i32(0).i32(0);
}
Bytes &NoActions(Bytes &b) { return b.i32(0); }

// One ListBox entry: version 0, the class name, the caption, a picture or an empty class name, the
// selected flag, then two action lists. The first list holds one action carrying the caption, and
// the second is empty.
Bytes &ListBoxItemBytes(Bytes &b, const std::string &caption, bool selected, bool icon) {
  b.i32(0).str("Item").str(caption);
  // An empty class name stands for no picture. With a picture, Icon appends its size and bytes
  // after the name.
  if (icon) Icon(b); else b.str("");
  b.u8(selected);
  // OneAction returns the same buffer, so NoActions appends the second, empty list right after the
  // first.
  return NoActions(OneAction(b, caption));
}

// A ListView item writes its children straight after their count. Child i of "first" is captioned
// "first.0", "first.1" and so on, and has no children of its own, so the recursion stops one level
// down.
Bytes &ListViewItemBytes(Bytes &b, const std::string &caption, int children, bool icon = false) {
  b.i32(0).str("Item").str(caption);
  if (icon) Icon(b); else b.str("");
  // After the picture come a flag and a two-line text joined by CRLF.
  b.u8(1).str("a\r\nb");
  OneAction(b, caption);
  NoActions(b).i32(children);
  for (int i = 0; i < children; ++i) ListViewItemBytes(b, caption + "." + std::to_string(i), 0);
  return b;
}

// Every block in this file shares this one font record.
Bytes Font8() { return Bytes().font("Tahoma", int32_t(kClWindowText), 8, 1, 0); }

Bytes ListBoxBlock(bool multi, std::initializer_list<bool> selected, int32_t itemIndex) {
  Bytes b = Bytes().i32(0).raw(Font8().b).i32(18).i32(16).i32(16).u8(multi).i32(int32_t(selected.size()));
  int n = 0;
  for (bool s : selected) {
    // Only the first entry carries a picture, so each block goes through both the picture path and
    // the empty-picture path.
    ListBoxItemBytes(b, "line " + std::to_string(n), s, n == 0);
    ++n;
  }
  return b.i32(itemIndex).i32(int32_t(kClWindowColor)).u8(1).u8(1);
}

// Builds in place in b: a node is a ListViewItem with listItems children, then its sub-node count
// and sub-nodes. Sub-nodes are captioned with "/" ("root/0") and list children with "."
// ("root.3"), so the filled list shows which is which.
Bytes TreeNodeBytes(Bytes &b, const std::string &caption, int listItems, int subNodes) {
  ListViewItemBytes(b, caption, listItems).i32(subNodes);
  for (int i = 0; i < subNodes; ++i) TreeNodeBytes(b, caption + "/" + std::to_string(i), 0, 0);
  return b;
}

// Two top-level nodes: "root", with five list children and three childless sub-nodes, and "other",
// which is empty. expandLevels is stored inside the block, so a read must carry it through.
Bytes TreeBlock(int32_t expandLevels) {
  Bytes b = Bytes().i32(0).raw(Font8().b).u8(1).i32(0x00FFFFFF).i32(18).i32(18).u8(1).u8(1).u8(1).u8(0).u8(1)
                .i32(expandLevels).str("Panel1 - ListView1").i32(2);
  TreeNodeBytes(b, "root", 5, 3);
  TreeNodeBytes(b, "other", 0, 0);
  return b;
}

class EntryRecords : public ::testing::Test {
 protected:
  // Resetting on both sides keeps any state one test leaves in the globals from reaching the next.
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }

  // Reads block into a fresh object of the given kind, with no parent and no page. If the outcome
  // differs from expectOk, the recorded messages are printed. The object is returned even after a
  // failed read, so a test can inspect what was read before the failure.
  std::unique_ptr<AuObject> Read(uint8_t kind, const Bytes &block, bool expectOk = true) {
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream in(block.b);
    EXPECT_EQ(CreateObjectControl(*object, nullptr, nullptr, &in), expectOk) << ui.Texts();
    return object;
  }
  // Records every message shown. Texts() gives one "title: text" line per message.
  RecordingUiScope ui;
};

// Every block is read and saved again, and the output must equal the input exactly, so any field
// the reader drops, reorders or alters breaks the comparison.
TEST_F(EntryRecords, ClassBlocksRoundTripByteForByte) {
  Bytes listView = Bytes().i32(0).raw(Font8().b).u8(0).i32(0x00E0E0E0).i32(32).i32(24).u8(1).u8(5).i32(2);
  listView.i32(0).u8(0).u8(1).str("Name").i32(-1).i32(300).i32(20).i32(7).i32(120);
  listView.i32(0).u8(2).u8(0).str("Size").i32(0).i32(0).i32(0).i32(0).i32(60);
  listView.i32(2);
  ListViewItemBytes(listView, "first", 2, true);
  ListViewItemBytes(listView, "second", 0);
  listView.u8(0).u8(1).u8(1).u8(1).u8(1).u8(2).u8(3).u8(1);  // ColumnClick off, headers shown

  Bytes dropDown = Bytes().i32(0).raw(Font8().b).i32(16).i32(0).i32(12).i32(5).i32(2);
  ListBoxItemBytes(dropDown, "one", false, true);
  ListBoxItemBytes(dropDown, "two", false, false);
  dropDown.i32(1).i32(0x00123456).u8(0);

  Bytes edit = Bytes().i32(0).str("typed").raw(Font8().b).u8(1).u8(2).u8('*').i32(8).i32(int32_t(kClWindowColor)).u8(0).u8(1)
                   .i32(2).str("Again").str("Invalid").str("No more").str("Invalid").str("alpha\r\nbeta");
  Bytes check = Bytes().i32(0).str("I agree").raw(Font8().b).u8(0).u8(1).u8(1).i32(int32_t(kClBtnFace)).u8(1)
                    .str("Please select the check box.").str("Invalid").u8(1);
  NoActions(OneAction(check, "ticked"));
  Bytes radio = Bytes().i32(0).str("Option").raw(Font8().b).u8(1).u8(0).u8(0).i32(0x00FFFFFF).u8(0).str("").str("x").u8(0);
  NoActions(NoActions(radio));
  Bytes login = Bytes().i32(0).raw(Font8().b).i32(int32_t(kClBtnFace)).i32(0x00F0F0F0).u8(1).i32(3)
                    .str("Invalid Username or Password, please retry.").str("Invalid").str("Failed").str("Login Failed")
                    .str("admin,secret\r\nguest,guest");

  // The two ListBox cases cover multi-select with stored flags and single-select with a non-zero
  // index.
  const std::pair<uint8_t, Bytes> cases[] = {
      {kListBox, ListBoxBlock(true, {true, false, true}, 0)},
      {kListBox, ListBoxBlock(false, {false, false, true}, 2)},
      {kDropDownList, dropDown},
      {kListView, listView},
      {kTreeView, TreeBlock(1)},
      {kEdit, edit},
      {kCheckBox, check},
      {kRadioButton, radio},
      {kUserPassword, login},
  };
  for (const auto &[kind, block] : cases) {
    SCOPED_TRACE(ObjectTypeName(kind));
    auto object = Read(kind, block);
    MemoryStream out;
    // ASSERT stops the whole test at the first kind whose save fails, and the trace names that
    // kind.
    ASSERT_TRUE(object->control->SaveToStream(&out)) << ui.Texts();
    EXPECT_EQ(out.Bytes(), block.b);
  }
  // None of the nine reads or saves may show any message.
  EXPECT_EQ(ui.Texts(), "");
}

// The test expects columnClick false and showColumnHeaders true whatever the trailing flags say,
// while viewStyle is read from the block as 3.
TEST_F(EntryRecords, ListViewKeepsItsOwnColumnClickAndHeaders) {
  Bytes b = Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(32).i32(32).u8(0).u8(5).i32(0).i32(0);
  b.u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(3).u8(1);  // ColumnClick on, headers hidden
  auto object = Read(kListView, b);
  auto &list = static_cast<ListViewControl &>(*object->control);
  EXPECT_FALSE(list.columnClick);
  EXPECT_TRUE(list.showColumnHeaders);
  EXPECT_EQ(list.viewStyle, 3);
}

// Each block ends at its offending count. The read must fail with exactly one message: the shared
// prefix with that count's own number, or kDataErrorText for nesting.
TEST_F(EntryRecords, HostileCountsAndNestingAreRefusedWithTheirNumbers) {
  struct Case {
    const char *what;
    uint8_t kind;
    Bytes block;
    std::string shown;
  };
  // One list item whose children count is INT32_MAX.
  Bytes hugeChildren = Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(32).i32(32).u8(0).u8(5).i32(0).i32(1);
  hugeChildren.i32(0).str("n").str("c").str("").u8(0).str("").i32(0).i32(0).i32(0x7FFFFFFF);
  Bytes hugeSubNodes = Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(18).i32(18).u8(1).u8(1).u8(1).u8(1).u8(1).i32(1).str("").i32(1);
  // One tree node that declares 0x40000000 sub-nodes.
  ListViewItemBytes(hugeSubNodes, "node", 0).i32(0x40000000);
  Bytes deep = Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(18).i32(18).u8(1).u8(1).u8(1).u8(1).u8(1).i32(1).str("").i32(1);
  // Writes kMaxNesting + 1 nodes, each declaring one sub-node, so the chain runs past kMaxNesting
  // before the bytes end.
  for (int i = 0; i <= kMaxNesting; ++i) ListViewItemBytes(deep, "n", 0).i32(1);
  const std::string cut = "No data available (Error Code: 61/";
  const Case cases[] = {
      {"list box items", kListBox, Bytes().i32(0).raw(Font8().b).i32(16).i32(16).i32(16).u8(0).i32(0x7FFFFFFF), cut + "5440)."},
      {"drop-down items", kDropDownList, Bytes().i32(0).raw(Font8().b).i32(16).i32(16).i32(16).i32(8).i32(1 << 30), cut + "5442)."},
      {"list view columns", kListView, Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(32).i32(32).u8(0).u8(5).i32(0x10000000), cut + "5448)."},
      {"list item children", kListView, hugeChildren, cut + "5444)."},
      {"tree sub-nodes", kTreeView, hugeSubNodes, cut + "5450)."},
      {"tree nodes", kTreeView, Bytes().i32(0).raw(Font8().b).u8(1).i32(0).i32(18).i32(18).u8(1).u8(1).u8(1).u8(1).u8(1).i32(1).str("").i32(99), cut + "5452)."},
      {"nesting", kTreeView, deep, std::string(kDataErrorText)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing per case means the size check counts only this case's messages.
    ui.messages.clear();
    Read(c.kind, c.block, false);
    // Exactly one message means an inner refusal is reported once and not repeated by the reads
    // around it.
    ASSERT_EQ(ui.messages.size(), 1u) << ui.Texts();
    EXPECT_EQ(ui.messages[0].text, c.shown);
  }
}

// Three items are declared, but only the first is valid. The read must fail, keep "kept" and show
// one data-error message.
TEST_F(EntryRecords, AFailingItemStopsTheBlockAndKeepsTheItemsReadSoFar) {
  Bytes b = Bytes().i32(0).raw(Font8().b).i32(16).i32(16).i32(16).u8(0).i32(3);
  ListBoxItemBytes(b, "kept", false, false);
  b.i32(7).i32(0).i32(0);  // the second item has version 7
  auto object = Read(kListBox, b, false);
  auto &box = static_cast<ListBoxControl &>(*object->control);
  ASSERT_EQ(box.items.size(), 1u);
  EXPECT_EQ(box.items[0]->caption, "kept");
  EXPECT_EQ(ui.Texts(), std::string("Data Error: ") + kDataErrorText + "\n");
}

// Single-select ignores the stored flags and selects only itemIndex. An index out of range, such
// as 9, becomes -1. Multi-select keeps the stored flags and adds the itemIndex entry, so {t,f,f}
// with index 2 gives {t,f,t}. In every case lastItemIndex equals itemIndex.
TEST_F(EntryRecords, ListBoxSelectionAfterReading) {
  struct Case {
    bool multi;
    std::initializer_list<bool> stored;
    int32_t itemIndex;
    std::vector<bool> selected;
    int32_t index;
  };
  const Case cases[] = {
      {false, {false, false, false}, 2, {false, false, true}, 2},
      {false, {true, false, false}, -1, {false, false, false}, -1},
      {false, {true, true, false}, 0, {true, false, false}, 0},
      {false, {false, false, false}, 9, {false, false, false}, -1},
      {true, {true, false, false}, 2, {true, false, true}, 2},
      {true, {false, true, false}, -1, {false, true, false}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "multi " << c.multi << " index " << c.itemIndex);
    auto object = Read(kListBox, ListBoxBlock(c.multi, c.stored, c.itemIndex));
    auto &box = static_cast<ListBoxControl &>(*object->control);
    std::vector<bool> selected;
    for (const auto &item : box.items) selected.push_back(item->selected);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(box.itemIndex, c.index);
    EXPECT_EQ(box.lastItemIndex, c.index);
  }
}

TEST_F(EntryRecords, EntryLayout) {
  // A fourth argument of 0 means no icon. The text starts one pixel in from the first argument and
  // is centred by halving the third and last arguments: 20 + 8 - 6 = 22.
  EntryLayout noIcon = LayOutEntry(10, 20, 16, 0, 16, 12);
  EXPECT_FALSE(noIcon.drawIcon);
  EXPECT_EQ(noIcon.textX, 11);  // one pixel from the left edge
  EXPECT_EQ(noIcon.textY, 20 + 8 - 6);
  EntryLayout icon = LayOutEntry(0, 0, 20, 16, 15, 13);
  EXPECT_TRUE(icon.drawIcon);
  EXPECT_EQ(icon.iconLeft, 2);  // (20 - 15) div 2
  // 2 + 16: the icon is as wide as the fourth argument.
  EXPECT_EQ(icon.iconRight, 18);
  EXPECT_EQ(icon.iconBottom, 17);
  EXPECT_EQ(icon.textX, 16 + 4 + 1);
  EXPECT_EQ(icon.clipLeft, 19);
  EXPECT_EQ(LayOutEntry(0, 0, 10, 16, 16, 8).iconLeft, -3);  // truncated toward zero
  // Sizes from a hostile file are held to the 32-bit range instead of overflowing.
  const EntryLayout huge = LayOutEntry(INT32_MAX, INT32_MIN, 16, INT32_MAX, 16, INT32_MIN);
  // The text position saturates at INT32_MAX instead of wrapping to a negative value.
  EXPECT_EQ(huge.textX, INT32_MAX);
  EXPECT_EQ(huge.iconRight, INT32_MAX);
  EXPECT_EQ(LayOutEntry(0, 0, INT32_MIN, 1, INT32_MAX, 0).iconLeft, -INT32_MAX);
}

TEST_F(EntryRecords, TreeExpansionAndTheListItFills) {
  // AllNodes yields root, root/0, root/1, root/2, other. Level 1 expands only the two top-level
  // nodes, and level 2 expands every node.
  for (const auto &[levels, expanded] : std::vector<std::pair<int32_t, std::vector<bool>>>{
           {0, {false, false, false, false, false}}, {1, {true, false, false, false, true}}, {2, {true, true, true, true, true}}}) {
    SCOPED_TRACE(levels);
    auto object = Read(kTreeView, TreeBlock(levels));
    std::vector<bool> got;
    for (TreeNode *node : static_cast<TreeViewControl &>(*object->control).AllNodes()) got.push_back(node->expanded);
    EXPECT_EQ(got, expanded);
  }

  auto treeObject = Read(kTreeView, TreeBlock(1));
  auto &tree = static_cast<TreeViewControl &>(*treeObject->control);
  TreeNode &root = *tree.nodes[0];
  // Only root/1 gets an icon, so ItemIcon can fall back to it for that entry alone.
  root.nodes[1]->item->icon.className = "TGIFImage";
  root.nodes[1]->item->icon.bytes = kGif;
  ListViewControl list;
  tree.FillListView(list);
  // With no selected node, FillListView leaves the list empty.
  EXPECT_TRUE(list.items.empty());  // no node selected
  tree.selectedNode = &root;
  tree.FillListView(list);
  // The count stays at five. The first three slots are the sub-nodes, each linked to its node, and
  // root.3 and root.4 follow unlinked. Every item keeps its one action.
  ASSERT_EQ(list.items.size(), 5u);
  const char *captions[] = {"root/0", "root/1", "root/2", "root.3", "root.4"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list.items[i]->caption, captions[i]);
    EXPECT_EQ(list.items[i]->linkedNode, i < 3 ? root.nodes[i].get() : nullptr);
    EXPECT_EQ(list.items[i]->onSelect.size(), 1u);
  }
  EXPECT_EQ(list.ItemIcon(*list.items[1]), &root.nodes[1]->item->icon);  // the node's icon stands in
  EXPECT_EQ(list.ItemIcon(*list.items[0]), nullptr);

  // Freeing nodes drops the links of the filled list's items instead of leaving them dangling.
  tree.DeleteNode(root.nodes[2].get());
  EXPECT_EQ(list.items[2]->linkedNode, nullptr);
  EXPECT_NE(list.items[1]->linkedNode, nullptr);
  tree.ClearNodes();
  EXPECT_EQ(list.items[1]->linkedNode, nullptr);
  EXPECT_FALSE(list.OpenLinkedNode(list.items[1].get()));
}

// A container holding one new object of each kind given; returns the container.
std::unique_ptr<AuObject> Form(std::initializer_list<uint8_t> kinds) {
  auto form = NewAuObject();
  for (uint8_t kind : kinds) {
    auto object = NewAuObject();
    object->objectType = kind;
    // With no stream, the control is built with its defaults. The check-box test below relies on
    // that.
    EXPECT_TRUE(CreateObjectControl(*object, nullptr, nullptr, nullptr));
    form->children.push_back(std::move(object));
  }
  return form;
}

template <typename T>
T &ControlOf(AuObject &form, size_t child) {
  // A dynamic_cast to a reference throws std::bad_cast, so a wrong child index or kind fails the
  // test loudly.
  return dynamic_cast<T &>(*form.children[child]->control);
}

TEST_F(EntryRecords, LoginChecksOfTheInputObjects) {
  auto form = Form({kEdit});
  auto &edit = ControlOf<EditControl>(*form, 0);
  // Each line of needInputText is an accepted text, and the comparison is case-sensitive: "Beta
  // Two" passes, but "Beta two" is told to retry.
  edit.rule.needInputText = "alpha\r\nBeta Two\r\n";
  edit.text = "Beta Two";
  EXPECT_EQ(CheckLogin(*form), kLoginPassed);
  edit.text = "Beta two";
  EXPECT_EQ(CheckLogin(*form), kLoginRetry);
  EXPECT_EQ(ui.Texts(), "Invalid: Invalid text, please retry.\n");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);

  // AllowRetry 2: two retries, then the failure; AllowRetry 0 retries for ever.
  for (int32_t allow : {2, 0}) {
    ui.messages.clear();
    auto logins = Form({kUserPassword});
    auto &login = ControlOf<UserPasswordControl>(*logins, 0);
    // GetLoginText joins the user and the password with one comma. "ad" + "min,pass!" gives
    // "ad,min,pass!", which differs from the accepted text only by the '!'.
    login.rule.needInputText = "ad,min,pass";
    login.rule.allowRetry = allow;
    login.userText = "ad";
    login.passwordText = "min,pass!";
    std::vector<int> outcomes;
    // The retry count lives in the control between calls. With AllowRetry 2 the third and fourth
    // checks give 2, and the third message is titled "Login Failed".
    for (int i = 0; i < 4; ++i) outcomes.push_back(CheckLogin(*logins));
    EXPECT_EQ(outcomes, allow == 2 ? (std::vector<int>{1, 1, 2, 2}) : (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(ui.messages[2].title, allow == 2 ? "Login Failed" : "Invalid");
    login.passwordText = "pass";  // the comma inside the user name is compared like any character
    login.userText = "ad,min";
    EXPECT_EQ(login.GetLoginText(), "ad,min,pass");
    EXPECT_EQ(CheckLogin(*logins), kLoginPassed);
  }

  ui.messages.clear();
  // Child 0 is the check box and child 1 the radio button. Only the radio's NeedCheck is switched
  // off, so the unticked check box alone causes the retry.
  auto boxes = Form({kCheckBox, kRadioButton});
  ControlOf<CheckControl>(*boxes, 1).rule.needCheck = false;
  EXPECT_EQ(CheckLogin(*boxes), kLoginRetry);  // NeedCheck is on for a new box
  EXPECT_EQ(ui.Texts(), "Invalid: Please select the check box.\n");
  // Ticking the box through SelectObjectEntry is enough for the next check to pass.
  EXPECT_TRUE(SelectObjectEntry(boxes->children[0]->control.get(), true, 0));
  EXPECT_EQ(CheckLogin(*boxes), kLoginPassed);
  EXPECT_EQ(ControlOf<CheckControl>(*boxes, 1).rule.needCheckMessage, "Please select the radio button.");
}

TEST_F(EntryRecords, PickListEntriesAndSelectActions) {
  auto object = Read(kListBox, ListBoxBlock(true, {true, false, true}, -1));
  std::vector<std::string> entries;
  // Each entry reads "index - caption", counting from 0.
  ListObjectItems(object.get(), entries);
  EXPECT_EQ(entries, (std::vector<std::string>{"0 - line 0", "1 - line 1", "2 - line 2"}));
  std::vector<const AuActions *> lists;
  // Multi-select gathers the select actions of the stored-selected items 0 and 2, in order, even
  // though ItemIndex is -1.
  ASSERT_TRUE(SelectedEntryActions(object->control.get(), lists));
  auto &box = static_cast<ListBoxControl &>(*object->control);
  EXPECT_EQ(lists, (std::vector<const AuActions *>{&box.items[0]->selectActions, &box.items[2]->selectActions}));
  // A tree view offers no entries, and the earlier three are gone, so the vector is emptied rather
  // than appended to.
  ListObjectItems(Read(kTreeView, TreeBlock(1)).get(), entries);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace autorun
