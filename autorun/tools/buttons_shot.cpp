// Draws the picture of docs/screenshots/autorun_buttons.png: a page of buttons, figures, a balloon,
// a note, an image and bevels, written by the data layer into a temporary project and shown in a
// page window as the player shows it. Usage: autorun_buttons_shot out.png
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "autorun/drawing.h"
#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"

using namespace autorun;

namespace {

// Builds one page of the player's control kinds in memory, stores it into a fresh project in a
// per-process temporary folder, saves and reloads the project file, and grabs a page window
// showing that page into the PNG named on the command line. Build fills the live PageForm through
// Place, which creates each object under the page root and sizes it. DiscIcon paints a ringed disc
// with an 8-pixel white centre and returns it as PNG bytes tagged TPNGObject. For example, at size
// 32 the disc is a 30-pixel circle from (1,1) and the dot starts at (12,12). main exits 2 when the
// argument is missing and 1 when any store, save, load or grab fails.
Picture DiscIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(200, 210, 230));
  p.setPen(QPen(QColor(70, 80, 110), 1));
  p.drawEllipse(1, 1, size - 2, size - 2);
  p.setBrush(Qt::white);
  p.drawEllipse(size / 2 - 4, size / 2 - 4, 8, 8);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {"TPNGObject", {bytes.begin(), bytes.end()}};
}

// Creates an object of the given kind at (x, y) under the page root and writes the size into both
// the object and its control so the two agree. It returns the control cast to T, so T must match
// the control class that kind creates, because static_cast does not check it.
template <typename T>
T &Place(PageForm &page, uint8_t kind, int x, int y, int w, int h) {
  AuObject *object = CreateObjectAt(&page.rootObject, kind, x, &page, y);
  object->width = object->control->width = w;
  object->height = object->control->height = h;
  return static_cast<T &>(*object->control);
}

// Sets a 560 by 360 page with fade off and a gradient back, then places each control at fixed page
// coordinates. The 64 by 64 image at (40,190) lies inside the 160 by 90 bevel at (20,180). The
// 4-pixel line at y 300 spans 520 pixels, leaving 20 on each side of the page.
void Build(PageForm &page) {
  ResetPage(page, "Buttons");
  page.width = 560;
  page.height = 360;
  page.fade = false;
  auto *root = static_cast<PanelControl *>(page.rootObject.control.get());
  root->color = MakeColor(250, 250, 255);
  root->back.gradientStyle = 1;
  root->back.gradientColor = MakeColor(200, 215, 245);
  root->back.caption = "";

  auto &install = Place<ImageButtonControl>(page, kImageButton, 20, 20, 160, 44);
  install.caption = "Install";
  install.normalImage = DiscIcon(32);
  install.normalFont.size = 10;
  auto &readMe = Place<StandardButtonControl>(page, kButton, 20, 76, 160, 28);
  readMe.caption = "Read me";
  auto &browse = Place<FadeButtonControl>(page, kFadeButton, 20, 116, 160, 44);
  browse.caption = "Browse the disc";
  browse.fade.alpha = 100;
  browse.font.size = 10;
  browse.font.color = 0;

  auto &star = Place<ShapeControl>(page, kShape, 210, 20, 110, 110);
  star.shape = 19;
  star.penWidth = 2;
  star.text = "New!";
  auto &oval = Place<ShapeControl>(page, kShape, 330, 20, 200, 60);
  oval.shape = 2;
  oval.brushStyle = 3;
  oval.brushColor = MakeColor(120, 200, 255);
  oval.gradientColor = MakeColor(20, 60, 160);
  oval.penWidth = 0;
  oval.text = "Gradient";
  oval.font.color = 0x00FFFFFF;
  auto &arrow = Place<ShapeControl>(page, kShape, 330, 90, 120, 50);
  arrow.shape = 14;
  arrow.brushColor = MakeColor(120, 220, 120);
  arrow.penColor = MakeColor(30, 120, 30);
  arrow.penWidth = 2;

  auto &balloon = Place<BalloonControl>(page, kBalloon, 210, 160, 180, 70);
  balloon.text = "Insert the disc";
  balloon.backColor = MakeColor(255, 255, 200);
  balloon.arrow = 8;
  auto &note = Place<NoteControl>(page, kNote, 400, 150, 140, 130);
  note.text = "Remember to restart after setup.";
  note.graphic = 14;

  auto &image = Place<ImageControl>(page, kImage, 40, 190, 64, 64);
  // The 64-pixel icon matches the 64 by 64 image control exactly.
  image.picture = DiscIcon(64);
  Place<BevelControl>(page, kBevel, 20, 180, 160, 90);
  auto &line = Place<BevelControl>(page, kBevel, 20, 300, 520, 4);
  line.shape = 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: autorun_buttons_shot out.png\n");
    return 2;
  }
  // The application object must exist before DiscIcon paints in Build and before any window is
  // made.
  QApplication app(argc, argv);
  // The process id keeps runs started side by side from sharing a folder, for example
  // autorun-buttons-4242 under the system temp directory.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("autorun-buttons-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Globals().projectDir = folder.string();
  PageForm live;
  // Starts a fresh project bound to live, so Project().pages[0] exists for StorePage below.
  ResetProject(true, &live);
  Build(live);
  // The && skips the save when storing the page fails.
  bool ok = StorePage(live, *Project().pages[0]) && SaveProjectFile(ProjectFilePath(), "");
  // The project is cleared and read back from the file, so the window shows what was written to
  // disk rather than the page still held in memory.
  ResetProject(false);
  ok = ok && LoadProjectFile(ProjectFilePath());
  if (ok) {
    PageWindow window;
    window.LoadPage(0);
    window.show();
    ok = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  }
  // Runs on both success and failure, before the folder is removed.
  ResetProject(false);
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
