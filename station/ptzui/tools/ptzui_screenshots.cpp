// Draws the video and PTZ settings pages, the colour panel and the floating PTZ panel with its
// preset dialog, with sample settings, into <folder>/video-page.png, ptz-page.png (and the PTZ
// page in Chinese, ptz-page-zh.png), colour-panel.png and ptz-panel.png. Runs without a display
// (QT_QPA_PLATFORM=offscreen) or under Xvfb; without a capture device the preview boxes stay black.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeWidgetItem>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/controls/list_controls.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/ptzui/colour_panel.h"
#include "station/ptzui/ptz_page.h"
#include "station/ptzui/ptz_panel.h"
#include "station/ptzui/video_page.h"

using namespace station;
using namespace station::ptzui;

namespace {

bool Save(const QImage &image, const std::string &path) {
  const bool saved = image.save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  return saved;
}

QImage Grab(QWidget &widget) {
  widget.show();
  QApplication::processEvents();
  return widget.grab().toImage();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  SetUiLanguage(kLangEnglish);
  const std::string folder = argv[1];

  StationConfig config{};
  SetDefaultConfig(config, kLangEnglish);
  ChannelConfig &c = config.channels[0];
  SetText(c.szName, "Front gate");
  c.nCameraType = 2;
  c.nPtzAddress = 3;
  c.nBaudIndex = 1;
  c.bPtzControl = 1;
  c.bFlipUpDown = 1;
  for (int k : {0, 1, 2}) {
    c.anCruiseA[k] = 1;
    c.anCruiseB[k] = 10 + 5 * k;
  }
  CaptureApi capture;  // no device here: every capture call fails and changes nothing
  CaptureChannels channels;
  channels.count.store(4);
  StationPageContext ctx{config, capture, channels};
  ctx.save = [] { return true; };
  ctx.log = [](const std::string &) {};
  ctx.showInMainView = [](int) {};
  ctx.showsInFloatingWindow = [](int) { return false; };
  ctx.unregisterOutputHotkeys = [] {};
  CPtzControl ptz(config);

  bool ok = true;
  {
    CVideo_Seting page(ctx);
    ok &= Save(Grab(page), folder + "/video-page.png");
  }
  for (const auto &[language, file] : {std::pair{kLangEnglish, "/ptz-page.png"}, std::pair{kLangSimplifiedChinese, "/ptz-page-zh.png"}}) {
    SetUiLanguage(language);
    CYuntai_Seting page(ctx, ptz);
    ok &= Save(Grab(page), folder + file);
  }
  SetUiLanguage(kLangEnglish);
  {
    CVideoSettingCtl panel(ctx);
    panel.UpdateColorPanelCaption();
    ok &= Save(Grab(panel), folder + "/colour-panel.png");
  }
  {
    // The floating panel beside its preset dialog, as they stand on the screen.
    CPtzFormCtl panel(ctx, ptz, 240, 0);
    CDlgPtzPosForm form(ctx, ptz);
    form.RefreshPresetForm();
    const QImage keys = Grab(panel), presets = Grab(form);
    QImage both(240 + keys.width(), keys.height(), QImage::Format_RGB32);
    both.fill(QColor(0x30, 0x33, 0x38));
    QPainter p(&both);
    p.drawImage(240 + 0, 0, keys);
    p.drawImage(5, 250, presets);
    p.end();
    ok &= Save(both, folder + "/ptz-panel.png");
  }
  return ok ? 0 : 1;
}
