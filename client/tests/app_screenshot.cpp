// Takes docs/screenshots/farview.png: the main window on a desktop (run it under Xvfb), four of
// its nine windows connected to the channels of a station served on loopback (the station's live
// server fed by the shipped capture library on the device simulator), the others idle.
//   xvfb-run -s "-screen 0 1024x768x24" build/bin/farview_screenshot docs/screenshots/farview.png
#include <QApplication>
#include <QScreen>

#include <array>
#include <cstdio>
#include <memory>

#include "client/client_config.h"
#include "client_parts.h"
#include "live_station_fixture.h"
#include "main_window.h"
#include "vexoplayer.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: farview_screenshot out.png\n");
    return 2;
  }
  QApplication qt(argc, argv);
  // The playback library's timer and audio output on the real clock, before the station's manual
  // clock is installed.
  Play_SetStreamOpenMode(127, PLAY_STREAM_REALTIME);
  Play_OpenStream(127, 0, 0, client::kLiveStreamBufferSize);
  Play_CloseFile(127);

  client::test::LiveStation station;
  client::ClientSettings settings;
  client::SetClientConfigDefaults(settings);
  settings.global.bShowDiskManager = 0;
  client::SaveClientConfig(settings);

  auto players = std::make_unique<std::array<client::CPlayer, client::app::kWindowCount>>();
  bool saved = false;
  {
    client::StationStore stations;
    stations.InsertStation("Yard", "admin", client::test::kAdminPassword, "127.0.0.1", 4, station.Port(), 0, 0);
    client::app::ClientParts parts(stations, *players);
    client::app::CPallasDlg window({stations, parts, *players, client::app::kLanguageEnglish, false});
    parts.AttachWindow(&window);
    window.InitDialog();
    window.show();
    for (int w = 0; w < 4; ++w) {
      parts.Settings().windowSlots[w].nStation = 0;
      parts.Settings().windowSlots[w].nRemoteChannel = w;
    }
    window.ConnectAllWindows();
    station.Drive([&] {
      QApplication::processEvents();
      for (int w = 0; w < 4; ++w)
        if (window.View(w)->LastPicture().isNull()) return false;
      return true;
    });
    const uint32_t start = plat::TickCount();
    station.Drive([&] {  // past the capture's first pictures, which carry no signal yet
      QApplication::processEvents();
      return plat::TickElapsed(plat::TickCount(), start) >= 3000;
    });
    window.OnTimer();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || shot.width() < window.width()) shot = window.grab();
    saved = shot.save(QString::fromLocal8Bit(argv[1]));
    window.DestroyWindow();
    parts.AttachWindow(nullptr);
  }
  return saved ? 0 : 1;
}
