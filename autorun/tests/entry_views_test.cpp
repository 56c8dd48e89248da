// The views of lists, list views, tree views and input objects under the offscreen platform: a
// click, a key, a double click or a selection on an entry runs that entry's OnSelect through the
// action runner; text typed into an Edit or a UserPassword is what the login check and the object
// actions read, and a password never reaches the debug output.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <regex>

#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/login_check.h"
#include "autorun/ui/entry_views.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

// A list of n ShowMessage actions: entry n's list is told apart from the others by its length.
void FillList(AuActions &list, int n) {
  for (int i = 0; i < n; ++i) {
    auto action = std::make_unique<AuAction>();
    action->actionType = 42;  // ShowMessage
    action->value = 1;        // information, OK
    action->param1 = "entry " + std::to_string(n);
    action->param2 = "ran";
    list.push_back(std::move(action));
  }
}

AuObject &AddObject(PageWindow &window, uint8_t kind, const std::string &name, int32_t left) {
  auto object = NewAuObject();
  object->objectType = kind;
  object->name = name;
  EXPECT_TRUE(CreateObjectControl(*object, window.page().rootObject.control.get(), &window.page(), nullptr));
  object->control->left = left;
  window.page().rootObject.children.push_back(std::move(object));
  return *window.page().rootObject.children.back();
}

template <typename T>
T *ViewOf(PageWindow &window, AuObject &object) {
  return dynamic_cast<T *>(ViewOfObject(window.RootView(), object));
}

class EntryViews : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
    window = new PageWindow;
    window->resize(800, 400);
    window->loading = false;
  }
  void TearDown() override {
    delete window;
    ResetGlobals();
  }

  // The actions run since the last call: the lengths of the lists that ran, in order. The action
  // runner shows each ShowMessage; its stand-in logs how many actions it did not run.
  std::vector<int> Ran() {
    std::vector<int> lengths;
    for (size_t i = 0; i < ui.messages.size();) {  // a list of n shows n messages "entry n"
      const int n = std::stoi(ui.messages[i].text.substr(6));
      lengths.push_back(n);
      i += static_cast<size_t>(std::max(n, 1));
    }
    const std::string log = debug.Text().substr(seen_);
    static const std::regex standIn("actions are not built yet; (\\d+) actions not run");
    for (std::sregex_iterator it(log.begin(), log.end(), standIn), end; it != end; ++it) lengths.push_back(std::stoi((*it)[1]));
    ui.messages.clear();
    seen_ = debug.Text().size();
    return lengths;
  }

  RecordingUiScope ui;
  plat::DebugCapture debug;
  PageWindow *window = nullptr;

 private:
  size_t seen_ = 0;
};

using Lists = std::vector<int>;

TEST_F(EntryViews, ListBoxClickRunsTheEntrysListOncePerNewIndex) {
  AuObject &object = AddObject(*window, kListBox, "ListBox1", 0);
  auto &box = static_cast<ListBoxControl &>(*object.control);
  for (int n = 1; n <= 3; ++n) {
    box.items.push_back(std::make_unique<ListBoxItem>());
    box.items.back()->caption = "line " + std::to_string(n);
    FillList(box.items.back()->onSelect, n);
  }
  window->RebuildViews();
  auto *view = ViewOf<ListBoxView>(*window, object);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->count(), 3);
  EXPECT_EQ(view->visualItemRect(view->item(1)).height(), 16);  // ItemHeight

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
  EXPECT_EQ(box.itemIndex, 1);
  EXPECT_TRUE(box.items[1]->selected);
  EXPECT_EQ(Ran(), Lists{2});
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
  EXPECT_EQ(Ran(), Lists{});  // the same index again
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(box.itemIndex, 2);
  EXPECT_EQ(Ran(), Lists{3});

  // An object action sets ItemIndex: the view follows, and nothing runs.
  SelectObjectEntry(&box, true, 0);
  EXPECT_EQ(view->currentRow(), 0);
  EXPECT_TRUE(view->item(0)->isSelected());
  EXPECT_EQ(Ran(), Lists{});

  // In the designer's design mode nothing runs.
  Globals().isDesigner = true;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(2)).center());
  EXPECT_EQ(Ran(), Lists{});
}

TEST_F(EntryViews, DropDownChangeRunsTheChosenEntrysList) {
  AuObject &object = AddObject(*window, kDropDownList, "DropDownList1", 0);
  auto &drop = static_cast<DropDownListControl &>(*object.control);
  for (int n = 1; n <= 2; ++n) {
    drop.items.push_back(std::make_unique<ListBoxItem>());
    drop.items.back()->caption = "choice " + std::to_string(n);
    FillList(drop.items.back()->onSelect, n);
  }
  drop.SetItemIndex(0);
  window->RebuildViews();
  auto *view = ViewOf<DropDownListView>(*window, object);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->currentIndex(), 0);
  EXPECT_EQ(view->isEditable(), false);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(drop.itemIndex, 1);
  EXPECT_EQ(Ran(), Lists{2});
}

TEST_F(EntryViews, TreeFillsItsListAndADoubleClickOpensTheLinkedNode) {
  AuObject &treeObject = AddObject(*window, kTreeView, "TreeView1", 0);
  AuObject &listObject = AddObject(*window, kListView, "ListView1", 300);
  auto &tree = static_cast<TreeViewControl &>(*treeObject.control);
  auto &list = static_cast<ListViewControl &>(*listObject.control);
  tree.associatedListView = "ListView1";
  auto node = [](const std::string &caption, int onSelect) {
    auto n = std::make_unique<TreeNode>();
    n->item = std::make_unique<ListViewItem>();
    n->item->caption = caption;
    FillList(n->item->onSelect, onSelect);
    return n;
  };
  tree.nodes.push_back(node("root", 1));
  TreeNode &root = *tree.nodes[0];
  for (int i = 0; i < 2; ++i) {
    root.nodes.push_back(node("sub " + std::to_string(i), 2 + i));
    root.nodes.back()->parent = &root;
  }
  for (int i = 0; i < 3; ++i) {
    root.item->children.push_back(std::make_unique<ListViewItem>());
    root.item->children.back()->caption = "file " + std::to_string(i);
    FillList(root.item->children.back()->onSelect, 4 + i);
  }
  tree.RebuildNodes(true);
  window->RebuildViews();
  window->show();
  auto *treeView = ViewOf<TreeViewView>(*window, treeObject);
  auto *listView = ViewOf<ListViewView>(*window, listObject);
  ASSERT_TRUE(treeView && listView);
  EXPECT_TRUE(treeView->ItemOfNode(&root)->isExpanded());

  QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, treeView->visualItemRect(treeView->ItemOfNode(&root)).center());
  EXPECT_EQ(tree.selectedNode, &root);
  ASSERT_EQ(listView->topLevelItemCount(), 3);
  EXPECT_EQ(listView->topLevelItem(0)->text(0), "sub 0");
  EXPECT_EQ(listView->topLevelItem(2)->text(0), "file 2");
  EXPECT_EQ(Ran(), Lists{1});  // the node's list; filling the list runs none of its items'

  QTest::mouseClick(listView->viewport(), Qt::LeftButton, {}, listView->visualItemRect(listView->topLevelItem(2)).center());
  EXPECT_EQ(Ran(), Lists{6});
  EXPECT_EQ(list.lastItem, list.items[2].get());

  // Item images: the list's colour in a silver frame without an icon; the linked node's icon
  // stands in for an item without one; a hostile image size is held to 256.
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  root.nodes[1]->item->icon = Picture{"TPNGObject", std::vector<uint8_t>(png.begin(), png.end())};
  list.color = 0x0000FF00;  // green
  const QImage plain = ListViewItemImage(list, *list.items[0]), linked = ListViewItemImage(list, *list.items[1]);
  EXPECT_EQ(plain.size(), QSize(32, 32));
  EXPECT_EQ(plain.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(plain.pixelColor(16, 16), QColor(Qt::green));
  EXPECT_EQ(linked.pixelColor(16, 16), QColor(Qt::red));
  list.iconWidth = 1 << 30;
  EXPECT_EQ(ListViewItemImage(list, *list.items[0]).width(), 256);
  list.iconWidth = 32;

  // A double click on the item standing for "sub 1" selects that node: its list runs and the list
  // shows that node's (empty) items.
  const QPoint sub1 = listView->visualItemRect(listView->topLevelItem(1)).center();
  QTest::mouseDClick(listView->viewport(), Qt::LeftButton, {}, sub1);
  EXPECT_EQ(tree.selectedNode, root.nodes[1].get());
  EXPECT_EQ(listView->topLevelItemCount(), 0);
  EXPECT_EQ(Ran(), (Lists{5, 3}));  // the click on the item, then the node's change
}

TEST_F(EntryViews, TypedInputIsWhatTheChecksAndActionsRead) {
  AuObject &editObject = AddObject(*window, kEdit, "Edit1", 0);
  AuObject &loginObject = AddObject(*window, kUserPassword, "UserPassword1", 150);
  AuObject &boxObject = AddObject(*window, kCheckBox, "CheckBox1", 400);
  auto &edit = static_cast<EditControl &>(*editObject.control);
  auto &login = static_cast<UserPasswordControl &>(*loginObject.control);
  auto &box = static_cast<CheckControl &>(*boxObject.control);
  edit.charCase = 1;
  edit.rule.needInputText = "CODE7";
  login.rule.needInputText = "anna,s3cret";
  box.caption = "I agree";
  FillList(box.onSelect, 2);
  window->RebuildViews();
  window->show();
  auto *editView = ViewOf<EditView>(*window, editObject);
  auto *loginView = ViewOf<UserPasswordView>(*window, loginObject);
  auto *boxView = ViewOf<QCheckBox>(*window, boxObject);
  ASSERT_TRUE(editView && loginView && boxView);

  QTest::keyClicks(editView, "code7");
  EXPECT_EQ(editView->text(), "CODE7");  // UpperCase
  EXPECT_EQ(edit.text, "CODE7");

  QTest::keyClicks(loginView->UserEdit(), "anna");
  QTest::keyClicks(loginView->PasswordEdit(), "s3cret");
  EXPECT_EQ(loginView->PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(login.GetLoginText(), "anna,s3cret");
  // The page's login check (SubmitLoginPage) reads what was typed; the box is not ticked yet.
  AuObject &page = window->page().rootObject;
  EXPECT_EQ(CheckLogin(page), kLoginRetry);
  EXPECT_EQ(ui.Texts(), "Invalid: Please select the check box.\n");
  ui.messages.clear();
  QTest::keyClick(loginView->PasswordEdit(), Qt::Key_Backspace);
  EXPECT_EQ(CheckLogin(page), kLoginRetry);
  EXPECT_EQ(ui.Texts(), "Invalid: Invalid Username or Password, please retry.\n");
  ui.messages.clear();
  QTest::keyClicks(loginView->PasswordEdit(), "t");

  QTest::mouseClick(boxView, Qt::LeftButton, {}, QPoint(6, boxView->height() / 2));
  EXPECT_TRUE(box.checked);
  EXPECT_EQ(Ran(), Lists{2});
  EXPECT_EQ(CheckLogin(page), kLoginPassed);
  SelectObjectEntry(&box, false, 0);  // UnselectObjectOrItem
  EXPECT_FALSE(boxView->isChecked());
  QTest::mouseClick(boxView, Qt::LeftButton, {}, QPoint(6, boxView->height() / 2));  // ticked again
  EXPECT_EQ(Ran(), Lists{2});
  QTest::mouseClick(boxView, Qt::LeftButton, {}, QPoint(6, boxView->height() / 2));  // unticked: nothing runs
  EXPECT_EQ(Ran(), Lists{});

  EXPECT_FALSE(debug.Contains("s3cret"));
  EXPECT_FALSE(debug.Contains("s3cre"));
}

}  // namespace
}  // namespace autorun
