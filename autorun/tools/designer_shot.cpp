// Draws the picture of docs/screenshots/autorun_designer.png: the designer's main window over a
// two-page project made by the data layer in a temporary folder, with two objects of the first
// page marked on the design surface, grabbed under whatever Qt platform runs it (offscreen in the
// docs). Usage: autorun_designer_shot out.png
#include <QApplication>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "autorun/container_controls.h"
#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"

using namespace autorun;

namespace {

// Builds a two-page project, saves it into a per-process temporary folder, reloads it, then opens
// the designer's main window at 1180 by 720, marks two objects and grabs the window into the PNG
// named on the command line. The start page holds two group boxes, a panel nested in the first,
// and a notebook with two tab sheets; the second page, Goodbye, is only reset and is named as the
// exit page. Add creates an object under a given parent and applies its box through SetBox, while
// the tab sheets are made with CreateObjectAt directly at (0,0). Exit codes are 2 for a missing
// argument and 1 for any failed step.
AuObject *Add(PageForm &page, AuObject *parent, int kind, ObjectBox box) {
  AuObject *object = CreateObjectAt(parent, kind, box.left, &page, box.top);
  SetBox(*object, box);
  return object;
}

void BuildStartPage(PageForm &page) {
  ResetPage(page, "Product Tour");
  page.width = 520;
  page.height = 340;
  auto *root = static_cast<PanelControl *>(page.rootObject.control.get());
  root->color = MakeColor(250, 250, 255);
  root->back.gradientStyle = 2;
  root->back.gradientColor = MakeColor(190, 210, 250);
  AuObject *install = Add(page, &page.rootObject, kGroupBox, {24, 24, 220, 150});
  static_cast<GroupBoxControl *>(install->control.get())->caption = "Install";
  AuObject *setup = Add(page, install, kPanel, {16, 28, 188, 100});
  static_cast<PanelControl *>(setup->control.get())->back.caption = "Setup";
  AuObject *extras = Add(page, &page.rootObject, kGroupBox, {268, 24, 220, 150});
  static_cast<GroupBoxControl *>(extras->control.get())->caption = "Extras";
  AuObject *notebook = Add(page, &page.rootObject, kTabNotebook, {24, 196, 464, 110});
  for (const char *name : {"Read me", "Licence"}) {
    AuObject *sheet = CreateObjectAt(notebook, kTabSheet, 0, &page, 0);
    static_cast<TabSheetControl *>(sheet->control.get())->caption = name;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: autorun_designer_shot out.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("autorun-designer-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Globals().isDesigner = true;
  Globals().projectDir = Globals().appDir = folder.string();
  bool ok = true;
  {
    PageForm form;
    ResetProject(true, &form);
    Project().applicationTitle = "Product Tour";
    BuildStartPage(form);
    ok = StorePage(form, *Project().pages[0]);
    // The second page is made by hand and appended after it is stored, so the start page stays at
    // index 0 and Goodbye is at index 1.
    auto exitPage = std::make_unique<FormData>();
    exitPage->name = "Goodbye";
    // Reuses the same form; the start page was already stored above, so clearing the form here
    // loses nothing.
    ResetPage(form, "Goodbye");
    ok = ok && StorePage(form, *exitPage);
    Project().pages.push_back(std::move(exitPage));
    Project().exitPage = "Goodbye";
    ok = ok && SaveProjectFile(ProjectFilePath(), "");
    ResetProject(false);
    ok = ok && LoadProjectFile(ProjectFilePath());
  }
  if (ok) {
    DesignerMainWindow window;
    window.resize(1180, 720);
    window.show();
    // Lets the window finish showing and building its tree before the loaded page's tree nodes are
    // looked up.
    QApplication::processEvents();
    // The first group box is the primary object; the second is marked beside it.
    AuObject &root = window.LivePage().page().rootObject;
    // children[0] and children[1] are the Install and Extras group boxes, added first and second
    // to the root in BuildStartPage.
    window.Tree()->setCurrentItem(static_cast<QTreeWidgetItem *>(root.children[0]->treeNode));
    root.children[1]->selected = true;
    window.Surface().RefreshDesignSurface();
    // Handles the events raised by the selection and the refresh, so the grab shows both marks.
    QApplication::processEvents();
    ok = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  }
  ResetProject(false);
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
