// Draws the main window of each skin, with its controls built as the station builds them and the
// video area left empty, into <folder>/main-window-<skin>.png. Runs without a display
// (QT_QPA_PLATFORM=offscreen) or under Xvfb.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <cstdio>
#include <cstring>

#include "platform/ui/messages.h"
#include "station/core/string_table.h"
#include "station/ui/skin_builder.h"

using namespace station;
using namespace station::ui;

namespace {

// Builds one skin's main window in a fixed state and writes its picture. Returns whether the PNG
// was saved, which main folds into the exit status.
bool Shoot(Skin skin, const char *name, const QString &folder, int width, int height) {
  StationConfig config{};
  SetDefaultConfig(config, kLangEnglish);
  std::strcpy(config.global.szStationName, "Front office");
  config.global.bNetwork = 1;
  IndicatorStates states;
  // Indicators 0 to 11 get state 1, except 2 and 7 (k % 5 == 2), which get 2. All indicators from
  // 12 on get 0.
  for (int k = 0; k < kIndicatorCount; ++k) states[k] = k < 12 ? (k % 5 == 2 ? 2 : 1) : 0;

  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, QColor(0x0B, 0x0C, 0x0E));  // the empty video area
  window.setPalette(pal);
  window.setAutoFillBackground(true);
  // The port's handler answers every message with 0.
  new plat::ui::MessagePort(&window, [](const plat::ui::Message &) { return intptr_t{0}; });

  SkinContext ctx;
  ctx.config = &config;
  ctx.indicatorStates = &states;
  ctx.screenWidth = width;
  ctx.screenHeight = height;
  ctx.registerVideoStatus = [] {};
  // The first byte is 1 only for Oem and the second only for V1; Standard gets {0, 0}.
  const SkinBytes bytes{skin == Skin::Oem ? 1 : 0, skin == Skin::V1 ? 1 : 0};
  MainWindowSkin ui(&window, bytes, ctx);
  ui.Build();
  FillChannelTree(*ui.Tree(), config, 16);
  // Only the V1 skin places the network button.
  if (skin == Skin::V1) ui.PlaceNetworkButton();
  for (int id : {id::kDate, id::kTime})
    if (auto *c = ui.Fresh(id)) c->m_strText = id == id::kDate ? "2024-05-17" : "14:32:08";
  if (auto *user = ui.Control(id::kUser)) static_cast<QLabel *>(user)->setText("User: admin");
  if (auto *disk = ui.Control(id::kDisk)) static_cast<QLabel *>(disk)->setText("Disk: /srv/dvr 62%");
  window.show();
  // Pending show and layout events are handled here so that the grab sees the finished window.
  QApplication::processEvents();
  const QString file = folder + "/main-window-" + name + ".png";
  const bool ok = window.grab().toImage().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  // Width and height are read only when both are given (argc > 3); otherwise the size is 1280 x
  // 800.
  const int width = argc > 3 ? std::atoi(argv[2]) : 1280, height = argc > 3 ? std::atoi(argv[3]) : 800;
  QDir().mkpath(folder);
  SetUiLanguage(kLangEnglish);
  bool ok = true;
  // Every skin is shot even after an earlier failure; the &= makes the exit status 1 if any save
  // failed.
  ok &= Shoot(Skin::Standard, "standard", folder, width, height);
  ok &= Shoot(Skin::Oem, "oem", folder, width, height);
  ok &= Shoot(Skin::V1, "v1", folder, width, height);
  return ok ? 0 : 1;
}
