// The inspector inside the designer's main window: the rows follow the project tree, a typed edit
// is committed by the window's commands, and a refused number keeps the tree's selection.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

class InspectorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    Globals().isDesigner = true;
    Globals().projectDir = folder.path();
    // Page1 with a panel, Page2.
    PageForm form;
    ResetProject(true, &form);
    ASSERT_TRUE(CreateObjectAt(&form.rootObject, kPanel, 10, &form, 10));
    ASSERT_TRUE(StorePage(form, *Project().pages[0]));
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages.back()->name = "Page2";
    ResetPage(form, "Page2");
    ASSERT_TRUE(StorePage(form, *Project().pages.back()));
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), "")) << ui.Texts();
    ResetProject(false);
    window = std::make_unique<DesignerMainWindow>();
    window->resize(1000, 700);
    window->show();
    test::Deliver();
    ASSERT_TRUE(window->OpenProjectFolder(folder.path())) << ui.Texts();
    grid = static_cast<ValueListEditor *>(window->Inspector());
  }
  void TearDown() override {
    window.reset();
    ResetProject(false);
    ResetGlobals();
  }

  int RowOf(const std::string &label) {
    for (int row = 1; row < grid->RowCount(); ++row)
      if (grid->Key(row).toStdString() == label) return row;
    return 0;
  }
  void TypeInto(const std::string &label, const std::string &text) {
    auto *line = qobject_cast<QLineEdit *>(grid->ValueEditor(RowOf(label)));
    ASSERT_TRUE(line) << label;
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, QString::fromStdString(text));
  }

  QApplication &app = test::App();
  TempFolder folder;
  RecordingUiScope ui;
  std::unique_ptr<DesignerMainWindow> window;
  ValueListEditor *grid = nullptr;
};

TEST_F(InspectorWindowTest, RowsFollowTheTreeAndEditsAreCommitted) {
  QTreeWidget *tree = window->Tree();
  ASSERT_EQ(tree->currentItem(), window->PageNode(0));
  EXPECT_EQ(grid->Value(RowOf("PageName")).toStdString(), "Page1");
  EXPECT_EQ(grid->Value(RowOf("Width")).toStdString(), std::to_string(window->LivePage().page().width));

  // A text row is stored while typing.
  TypeInto("Caption", "Start here");
  EXPECT_EQ(window->LivePage().page().caption, "Start here");
  EXPECT_TRUE(window->PageModified());
  EXPECT_TRUE(window->CommitInspectorEdit());

  // "abc" in a number row: the message, the old value, and the tree keeps the page selected.
  TypeInto("Top", "abc");
  tree->setCurrentItem(window->ProjectNode());
  EXPECT_EQ(tree->currentItem(), window->PageNode(0));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "\"abc\" is not a valid value.");
  EXPECT_EQ(grid->Value(RowOf("Top")).toStdString(), "0");

  // The next try goes through: the project's rows, then an object's.
  tree->setCurrentItem(window->ProjectNode());
  ASSERT_EQ(tree->currentItem(), window->ProjectNode());
  EXPECT_EQ(grid->Key(1).toStdString(), "ApplicationTitle");
  TypeInto("ApplicationTitle", "My Disc");
  EXPECT_EQ(window->ProjectNode()->text(0).toStdString(), "My Disc");
  EXPECT_TRUE(window->IsProjectModified());
  tree->setCurrentItem(window->PageNode(0)->child(0));
  EXPECT_EQ(grid->Key(1).toStdString(), "Name");
  TypeInto("Left", "33");
  EXPECT_TRUE(window->CommitInspectorEdit());
  EXPECT_EQ(window->PrimaryObject()->control->left, 33);
  EXPECT_EQ(ui.messages.size(), 1u) << ui.Texts();
}

// The notebook's "AddTabSheet" button adds a sheet with its tree node and moves the selection
// to it, so the inspector shows the new sheet's rows.
TEST_F(InspectorWindowTest, AddTabSheetSelectsTheNewSheet) {
  PageForm &page = window->LivePage().page();
  AuObject *notebook = CreateObjectAt(&page.rootObject, kTabNotebook, 50, &page, 50);
  ASSERT_TRUE(notebook);
  window->AddObjectNode(window->PageNode(0), *notebook);
  window->SelectNode(static_cast<QTreeWidgetItem *>(notebook->treeNode), false);
  ASSERT_EQ(grid->Value(RowOf("AddTabSheet")).toStdString(), "[None]");
  grid->SetRow(RowOf("AddTabSheet"));
  grid->OnEditButtonClick();
  ASSERT_EQ(notebook->children.size(), 1u);
  EXPECT_EQ(window->Tree()->currentItem(), notebook->children[0]->treeNode);
  EXPECT_EQ(grid->Key(2).toStdString(), "Caption");
  EXPECT_EQ(grid->Value(1).toStdString(), notebook->children[0]->name);
  EXPECT_TRUE(window->PageModified());
}

}  // namespace
}  // namespace autorun
