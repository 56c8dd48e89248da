// Draws the client's settings dialog on its "System Setting" tab and the disk manager into PNG
// files (docs/screenshots), over three example drives. Run under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen client_settings_screenshots docs/screenshots
#include <QApplication>
#include <QTabWidget>

#include <string>
#include <vector>

#include "client/client_strings.h"
#include "client/settingsui/client_settings_dialog.h"
#include "client/settingsui/disk_manager_dialog.h"
#include "platform/system.h"

namespace {

// Example drives with fixed figures, so the pictures do not depend on the machine.
class ExampleDrives : public station::StorageSystem {
 public:
  std::vector<std::string> DriveRoots() override { return {"/media/records1/", "/media/records2/", "/srv/video/"}; }
  bool QuerySpace(const std::string &root, plat::DiskSpace &space) override {
    constexpr uint64_t kGiB = 1ull << 30;
    space.totalBytes = (root == "/srv/video/" ? 1863 : 931) * kGiB;
    space.freeBytes = (root == "/media/records1/" ? 412 : root == "/media/records2/" ? 0 : 1500) * kGiB;
    return true;
  }
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const std::string folder = argc > 1 ? argv[1] : ".";
  char pattern[] = "/tmp/client-shots-XXXXXX";
  if (::mkdtemp(pattern)) plat::OverrideProgramFolder(pattern);  // config.dat goes there, not next to the tool
  client::SetClientLanguage(1033);

  client::ClientSettings settings{};
  client::SetClientConfigDefaults(settings);
  ExampleDrives system;
  client::RecordDrives drives(settings.global, system);
  drives.EnumerateDrives();
  settings.global.DriveTable[1].bUse = 0;

  client::settingsui::sys_conf dialog(settings, drives, {}, QRect(0, 0, 640, 420));
  dialog.Tabs()->setCurrentIndex(2);
  dialog.show();
  const bool shot1 = dialog.grab().save(QString::fromStdString(folder + "/client-settings-system.png"));

  client::settingsui::CSYS_Disk_Seting manager(settings, drives);
  manager.show();
  const bool shot2 = manager.grab().save(QString::fromStdString(folder + "/client-disk-manager.png"));
  return shot1 && shot2 ? 0 : 1;
}
