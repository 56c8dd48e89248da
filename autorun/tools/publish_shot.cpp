// Draws the pictures of docs/screenshots/autorun_wizard.png, autorun_burner.png and
// autorun_about.png: the new-project wizard on its main page, the disc burner after it laid out a
// small project folder and saved it as an ISO file, and the About box, each grabbed under
// whatever Qt platform runs it (offscreen in the docs). Usage: autorun_publish_shot out-folder
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "autorun/designer/about_box.h"
#include "autorun/designer/disc_burner.h"
#include "autorun/designer/main_window.h"
#include "autorun/designer/wizard.h"
#include "autorun/globals.h"
#include "autorun/project.h"
#include "autorun/version_info.h"

using namespace autorun;

namespace {

bool Grab(QWidget &widget, const std::filesystem::path &file) {
  widget.show();
  QApplication::processEvents();
  return widget.grab().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: autorun_publish_shot out-folder\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("autorun-publish-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "media");
  std::ofstream(folder / "autorun.inf") << "[autorun]\r\nOPEN=AUTORUN.EXE\r\n";
  std::ofstream(folder / "media" / "intro.txt") << "Welcome";
  Globals().isDesigner = true;
  Globals().projectDir = Globals().appDir = folder.string();
  ResetProject(true);
  bool ok = true;
  {
    DesignerMainWindow main;
    // The version of the menu program beside this tool, which the About box shows.
    Globals().appVersionText = GetFileVersionText((std::filesystem::path(RunningProgramPath()).parent_path() / "autorun").string());
    WizardDialog wizard(main, folder.string());
    wizard.Tabs()->setCurrentIndex(2);
    wizard.Include(kWizSplash)->setChecked(true);
    wizard.SetTemplate(1, (folder / "Templates/Pages/General/001").string());
    ok = Grab(wizard, out / "autorun_wizard.png") && ok;

    BurnerDialog burner(folder.string(), "TOURDISC", &main);
    ok = burner.InitBurnEngine() && ok;
    burner.BuildDiscLayout();
    burner.ListBurnDevices({"stdio:" + (folder / "disc.img").string()});
    burner.SaveIso((folder / "menu.iso").string());
    ok = Grab(burner, out / "autorun_burner.png") && ok;

    AboutDialog about(&main);
    ok = Grab(about, out / "autorun_about.png") && ok;
  }
  ResetProject(false);
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
