// Draws the station dialog in its edit mode over an example station, and the channel page with a
// selected row, into PNG files (docs/screenshots/farview_station_dialog.png and
// farview_channel_page.png). Run under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen client_station_screenshots docs/screenshots
#include <QApplication>
#include <QTreeWidget>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/client_config.h"
#include "client/client_strings.h"
#include "client/stationui/channel_map_page.h"
#include "client/stationui/station_edit_dialog.h"
#include "platform/system.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const std::string folder = argc > 1 ? argv[1] : ".";
  char pattern[] = "/tmp/client-shots-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  plat::OverrideProgramFolder(pattern);  // the address book goes there, not next to the tool
  client::SetClientLanguage(1033);

  bool saved = false;
  {
    client::StationStore store;
    store.InsertStation("Warehouse", "admin", "example", "192.168.1.20", 8, 9600, 9601, 9602);
    store.selectedIndex = 0;
    client::stationui::CAddr_Client_Address dialog(store, client::stationui::kEditStation);
    dialog.resize(360, dialog.sizeHint().height());
    dialog.show();
    saved = dialog.grab().save(QString::fromStdString(folder + "/farview_station_dialog.png"));

    // Windows 1 to 4 on the station's channels; the second row selected.
    auto settings = std::make_unique<client::ClientSettings>();
    client::SetClientConfigDefaults(*settings);
    for (int window = 0; window < 4; ++window) {
      settings->windowSlots[window].nStation = 0;
      settings->windowSlots[window].nRemoteChannel = window;
    }
    client::stationui::CCH_INFO page(store, *settings);
    page.resize(600, 260);
    page.show();
    if (auto *list = page.findChild<QTreeWidget *>()) list->setCurrentItem(list->topLevelItem(1));
    saved = page.grab().save(QString::fromStdString(folder + "/farview_channel_page.png")) && saved;
  }
  plat::OverrideProgramFolder("");
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return saved ? 0 : 1;
}
