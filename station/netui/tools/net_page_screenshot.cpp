// Renders the network settings page to a PNG with sample settings, for the notes:
//   QT_QPA_PLATFORM=offscreen net_page_screenshot out.png
#include <QApplication>
#include <QPixmap>

#include <cstdio>

#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/net/central_server_client.h"
#include "station/netui/net_settings_page.h"

// Exit code 2 marks a usage error, apart from 1 for a failed save and 0 for a written PNG.
int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  station::SetUiLanguage(station::kLangEnglish);
  station::StationConfig config{};
  // The settings start from the defaults, and the lines below then overwrite the network fields so
  // the page shows two adapters with the first one selected.
  station::SetDefaultConfig(config);
  config.global.nAdapterCount = 2;
  station::SetText(config.global.szAdapterIp[0], "192.168.1.20");
  station::SetText(config.global.szAdapterIp[1], "10.0.0.5");
  config.global.nSelAdapter = 0;
  config.global.bNetwork = 1;
  station::SetText(config.global.szWebHost, "dvr.example.net");
  station::net::CentralServerClient central({}, config, [] { return true; });
  station::netui::NetUiServices services;
  services.config = &config;
  services.central = &central;
  station::netui::CNet_Seting page(services);
  page.resize(560, 600);
  page.show();
  // One pass of the event loop lets the shown page lay out and paint before grab() captures it
  // into the file named by the first argument.
  app.processEvents();
  return page.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
