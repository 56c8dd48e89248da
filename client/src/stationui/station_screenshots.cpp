// Draws the station dialog in its edit mode over an example station into a PNG file
// (docs/screenshots/farview_station_dialog.png). Run under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen client_station_screenshots docs/screenshots
#include <QApplication>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "client/client_strings.h"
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
  }
  plat::OverrideProgramFolder("");
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return saved ? 0 : 1;
}
