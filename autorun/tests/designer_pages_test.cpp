// The Page menu of the designer: pages added, duplicated, deleted and moved, each checked in the
// project tree and in the data file saved afterwards and read back; the preview of the loaded
// page in run mode, closed by the designer and by an Exit action of the page.
#include <QTimer>

#include "autorun/ui/actions.h"
#include "designer_fixture.h"

namespace autorun {
namespace {

using Pages = DesignerFixture;

struct PageCase {
  const char *name;
  int select;          // page index; with object, that page's first object node
  bool object;
  const char *command;
  Answer answer;
  const char *tree;    // page captions after the command
  const char *saved;   // page names and their objects in the saved data file
  bool modified;
};

std::string Captions(QTreeWidgetItem *project) {
  std::string all;
  for (int i = 0; project && i < project->childCount(); ++i) all += (i ? "|" : "") + project->child(i)->text(0).toStdString();
  return all;
}

TEST_F(Pages, CommandsKeepTreeAndDataFileInStep) {
  const PageCase cases[] = {
      {"add takes the first free number", 0, false, "Add Page", Answer::No, "Page1 [Main]|Page3|Page2",
       "Page1:Panel1(GroupBox1) Page3:ScrollBox1 Page2:", true},
      {"duplicate copies the loaded page", 0, true, "Duplicate Page", Answer::No, "Page1 [Main]|Page3|Page2",
       "Page1:Panel1(GroupBox1) Page3:ScrollBox1 Page2:Panel1(GroupBox1)", true},
      {"delete asks, yes", 0, false, "Delete Page", Answer::Yes, "Page3 [Main]", "Page3:ScrollBox1", true},
      {"delete asks, no", 0, false, "Delete Page", Answer::No, "Page1 [Main]|Page3",
       "Page1:Panel1(GroupBox1) Page3:ScrollBox1", false},
      {"move down takes the main role along", 0, false, "Move Down", Answer::No, "Page3 [Main]|Page1",
       "Page3:ScrollBox1 Page1:Panel1(GroupBox1)", true},
      {"move up to the first place", 1, false, "Move Up", Answer::No, "Page3 [Main]|Page1",
       "Page3:ScrollBox1 Page1:Panel1(GroupBox1)", true},
      {"move up at the top does nothing", 0, false, "Move Up", Answer::No, "Page1 [Main]|Page3",
       "Page1:Panel1(GroupBox1) Page3:ScrollBox1", false},
      {"move down at the end does nothing", 1, false, "Move Down", Answer::No, "Page1 [Main]|Page3",
       "Page1:Panel1(GroupBox1) Page3:ScrollBox1", false},
  };
  for (const PageCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    SetUp();
    Start();
    Select(c.object ? PageNode(c.select)->child(0) : PageNode(c.select));
    ui.answers = {c.answer};
    Run(c.command);
    EXPECT_EQ(Captions(window->ProjectNode()), c.tree);
    EXPECT_EQ(Globals().projectModified, c.modified);
    // The loaded page is the selected one, whose objects the tree shows.
    const int selected = window->PageIndexOf(window->Tree()->currentItem());
    EXPECT_EQ(window->CurrentPage(), selected);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(Names(PageNode(selected)), Names(*Project().pages[static_cast<size_t>(selected)]->objectInfo));
    ASSERT_TRUE(window->SaveProject());
    window.reset();
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
    std::string saved;
    for (const auto &page : Project().pages) saved += (saved.empty() ? "" : " ") + page->name + ":" + Names(*page->objectInfo);
    EXPECT_EQ(saved, c.saved);
  }
}

TEST_F(Pages, DuplicateTakesTheUnsavedEditAndNewNamesStayUnique) {
  Start();
  Select(PageNode(0)->child(0));
  AuObject &panel = *Root().children[0];
  panel.control->left = 77;
  window->SetPageModified(true);
  Run("Duplicate Page");
  ASSERT_EQ(Project().pages.size(), 3u);
  EXPECT_EQ(window->CurrentPage(), 2);
  EXPECT_EQ(Root().children.at(0)->control->left, 77);
  // The edited page itself was stored before the copy was made.
  PageForm first;
  ASSERT_TRUE(LoadPageRecord(*Project().pages[0], first, 0));
  EXPECT_EQ(first.rootObject.children.at(0)->left, 77);

  for (int i = 0; i < 3; ++i) Run("Add Page");
  EXPECT_EQ(Project().pages.back()->name, "Page6");
  EXPECT_EQ(DesignerMainWindow::NewPageName(), "Page7");
}

TEST_F(Pages, PreviewRunsACopyAndAnExitEndsOnlyThePreview) {
  plat::ScopedManualClock clock;
  Start();
  Select(PageNode(0));
  PageWindow *seen = nullptr;
  bool previewMode = false;
  QTimer::singleShot(0, [&] {
    for (PageWindow *w : OpenPageWindows())
      if (w->isPreview) seen = w;
    previewMode = Globals().previewMode;
    if (seen) seen->close();
  });
  Run("Preview Page");
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(previewMode);
  EXPECT_FALSE(Globals().previewMode);
  for (PageWindow *w : OpenPageWindows()) EXPECT_FALSE(w->isPreview);

  // An Exit in the page's OnShow closes the preview on its 10 ms timer; the designer stays.
  auto exit = std::make_unique<AuAction>();
  exit->actionType = kExit;
  window->LivePage().page().onShow.push_back(std::move(exit));
  bool closedByExit = false;
  QTimer::singleShot(0, [&] {
    test::Step(clock, 10, 3);
    closedByExit = true;
    for (PageWindow *w : OpenPageWindows())
      if (w->isPreview && w->isVisible()) closedByExit = false;
    // Should the Exit not have closed it, the test must not hang.
    for (PageWindow *w : OpenPageWindows())
      if (w->isPreview) w->close();
  });
  Run("Preview Page");
  EXPECT_TRUE(closedByExit);
  EXPECT_FALSE(Globals().quitRequested);
  EXPECT_FALSE(Globals().previewMode);
  EXPECT_TRUE(window->isVisible());
  // The preview worked on a copy: nothing became modified.
  EXPECT_FALSE(window->PageModified());
  EXPECT_FALSE(Globals().projectModified);
  EXPECT_EQ(window->LivePage().page().onShow.size(), 1u);
}

}  // namespace
}  // namespace autorun
