// A designer main window, offscreen, over a saved project of two pages in a temporary folder:
// Page1 holds Panel1 (at 10, 10) with GroupBox1 inside, Page3 holds ScrollBox1. The Ui answers
// questions and file choosers as told and records the messages.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/page.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"
#include "platform/system.h"
#include "grid_driver.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {

struct ChoosingUi : RecordingUiScope {
  Answer Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon) override {
    asked.push_back(title + ": " + text);
    if (answers.empty()) return withCancel ? Answer::Cancel : Answer::No;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool OpenFile(const std::string &, const std::string &, std::string &file) override { return Choose(file); }
  bool SaveFile(const std::string &, const std::string &, std::string &file) override { return Choose(file); }
  bool Choose(std::string &file) {
    if (fileAnswer.empty()) return false;
    file = fileAnswer;
    return true;
  }
  std::deque<Answer> answers;
  std::vector<std::string> asked;
  std::string fileAnswer;
};

class DesignerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    ResetProject(false);
    Globals().isDesigner = true;
    Globals().projectDir = folder.path();
    std::filesystem::create_directory(folder / "app");
    Globals().appDir = folder / "app";
  }
  void TearDown() override {
    window.reset();
    ResetProject(false);
    ResetGlobals();
  }

  void WriteProject() {
    PageForm form;
    ResetProject(true, &form);
    ResetPage(form, "Page1");
    AuObject *panel = CreateObjectAt(&form.rootObject, kPanel, 10, &form, 10);
    CreateObjectAt(panel, kGroupBox, 5, &form, 5);
    ASSERT_TRUE(StorePage(form, *Project().pages[0]));
    auto second = std::make_unique<FormData>();
    second->name = "Page3";
    ResetPage(form, "Page3");
    CreateObjectAt(&form.rootObject, kScrollBox, 50, &form, 60);
    ASSERT_TRUE(StorePage(form, *second));
    Project().pages.push_back(std::move(second));
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
    ResetProject(false);
  }

  // The designer started on the saved project.
  void Start() {
    WriteProject();
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
    Globals().projectModified = false;
    Open();
  }
  void Open() {
    window = std::make_unique<DesignerMainWindow>();
    window->programPath = plat::ProgramFile("autorun");
    window->resize(1200, 800);
    window->show();
    test::Deliver();
  }

  QTreeWidgetItem *PageNode(int i) { return window->PageNode(i); }
  void Select(QTreeWidgetItem *node) {
    ASSERT_NE(node, nullptr);
    window->SelectNode(node, false);
  }
  void Run(const std::string &command) { window->Command(command)->trigger(); }

  // The inspector's grid as a user drives it: a row by its label, typed into and committed, or
  // its ellipsis button pressed (the dialog it opens is driven by the step queued before).
  ValueListEditor &Grid() { return *static_cast<ValueListEditor *>(window->Inspector()); }
  int RowOf(const std::string &label) { return test::GridRowOf(Grid(), label); }
  void TypeRow(const std::string &label, const std::string &text) {
    auto *line = qobject_cast<QLineEdit *>(Grid().ValueEditor(RowOf(label)));
    ASSERT_TRUE(line) << label;
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, QString::fromStdString(text));
    window->CommitInspectorEdit();
  }
  void PressRow(const std::string &label) {
    auto *button = qobject_cast<QAbstractButton *>(Grid().EllipsisButton(RowOf(label)));
    ASSERT_TRUE(button) << label;
    button->click();
  }
  // Places an object of kind from the palette with a click at x, y of the surface.
  AuObject *Place(int kind, int x, int y) {
    window->PressPalette(kind);
    QTest::mouseClick(window->Surface().Picture(), Qt::LeftButton, {}, QPoint(x, y));
    return window->PrimaryObject();
  }
  AuObject &Root() { return window->LivePage().page().rootObject; }
  // The names below a tree node, children in brackets: "Panel1(GroupBox1)".
  static std::string Names(const QTreeWidgetItem *node) {
    std::string all;
    for (int i = 0; node && i < node->childCount(); ++i) {
      if (!all.empty()) all += " ";
      all += node->child(i)->text(0).toStdString();
      if (node->child(i)->childCount() > 0) all += "(" + Names(node->child(i)) + ")";
    }
    return all;
  }
  static std::string Names(const ObjectInfo &info) {
    std::string all;
    for (const auto &child : info.children) {
      if (!all.empty()) all += " ";
      all += child->name;
      if (!child->children.empty()) all += "(" + Names(*child) + ")";
    }
    return all;
  }

  QApplication &app = test::App();
  TempFolder folder;
  ChoosingUi ui;
  std::unique_ptr<DesignerMainWindow> window;
};

}  // namespace autorun
