// Draws the picture of docs/screenshots/autorun_page.png: a small menu page, written by the data
// layer into a temporary project and shown in a page window as the player shows it, grabbed
// under whatever Qt platform runs it (offscreen in the docs). Usage: autorun_page_shot out.png
#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "autorun/container_controls.h"
#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"

using namespace autorun;

namespace {

// Builds a 480 by 300 Welcome page in memory, stores it as the first page of a fresh project in a
// per-process temporary folder, saves and reloads the project file, and grabs a page window
// showing that page into the PNG named on the command line. The page has a two-item main menu and
// a two-panel status bar. It also has a group box holding a gradient panel, and a three-sheet tab
// notebook whose first sheet holds a panel. Each placed object has its width and height written to
// both the AuObject and its control, so the two agree. main clears the project and removes the
// folder whatever the outcome, exiting 2 on a missing argument and 1 on any failed step.
void Build(PageForm &page) {
  ResetPage(page, "Welcome");
  page.width = 480;
  page.height = 300;
  page.fade = false;
  auto *root = static_cast<PanelControl *>(page.rootObject.control.get());
  root->color = MakeColor(255, 255, 255);
  root->back.gradientStyle = 1;
  root->back.gradientColor = MakeColor(160, 192, 255);
  root->back.caption = "Product Disc";
  root->back.layout = 0;
  root->font.size = 20;
  root->font.style = Font::Bold;
  for (const char *name : {"&File", "&Help"}) {
    page.mainMenu.push_back(std::make_unique<MenuItem>());
    page.mainMenu.back()->caption = name;
  }
  page.statusPanels.push_back({0, "Ready", 120});
  page.statusPanels.push_back({0, "Version 1.0", 100});
  page.statusBarVisible = true;

  // CreateObjectAt takes x before the page and y after it, so this group box sits at (20,70).
  AuObject *box = CreateObjectAt(&page.rootObject, kGroupBox, 20, &page, 70);
  box->width = box->control->width = 200;
  box->height = box->control->height = 190;
  static_cast<GroupBoxControl *>(box->control.get())->caption = "Install";
  // Created under the group box rather than the root, so the panel becomes one of the box's
  // children.
  AuObject *inner = CreateObjectAt(box, kPanel, 15, &page, 30);
  inner->width = inner->control->width = 170;
  inner->height = inner->control->height = 140;
  auto *panel = static_cast<PanelControl *>(inner->control.get());
  panel->color = MakeColor(255, 240, 200);
  panel->back.gradientStyle = 6;
  panel->back.gradientColor = MakeColor(255, 180, 60);
  panel->back.caption = "Setup";
  panel->back.border = 1;
  panel->back.borderStyle = 1;

  AuObject *notebook = CreateObjectAt(&page.rootObject, kTabNotebook, 240, &page, 70);
  notebook->width = notebook->control->width = 220;
  notebook->height = notebook->control->height = 190;
  for (const char *name : {"Read me", "Drivers", "Tools"}) {
    AuObject *sheet = CreateObjectAt(notebook, kTabSheet, 0, &page, 0);
    static_cast<TabSheetControl *>(sheet->control.get())->caption = name;
  }
  // The sheets must already exist, because notebook->children[0] is the first sheet made in the
  // loop above, Read me.
  AuObject *sheetPanel = CreateObjectAt(notebook->children[0].get(), kPanel, 10, &page, 10);
  sheetPanel->width = sheetPanel->control->width = 190;
  sheetPanel->height = sheetPanel->control->height = 120;
  auto *notes = static_cast<PanelControl *>(sheetPanel->control.get());
  notes->color = MakeColor(230, 245, 230);
  notes->back.caption = "Release notes and the licence";
  notes->back.border = 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: autorun_page_shot out.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("autorun-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Globals().projectDir = folder.string();
  PageForm live;
  ResetProject(true, &live);
  Build(live);
  bool ok = StorePage(live, *Project().pages[0]) && SaveProjectFile(ProjectFilePath(), "");
  // The project is cleared and reloaded from the saved file, so the window shows what was written
  // to disk.
  ResetProject(false);
  ok = ok && LoadProjectFile(ProjectFilePath());
  if (ok) {
    PageWindow window;
    window.LoadPage(0);
    window.show();
    ok = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  }
  // Runs whether or not the grab succeeded, before the folder is removed.
  ResetProject(false);
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
