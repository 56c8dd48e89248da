// CSYS_Disk_Seting (dialog 351), the disk manager: each showing rebuilds the drive table from the
// system's drives (every drive but the system drive, each allowed again) and lists them with a
// check box; the confirm button clears the show-at-start flag and saves, Cancel leaves the flag
// (the dialog opens again at the next start) and saves nothing.
//
// Threads: UI thread. Lifetime: a member of the main window, shown modally as often as it asks;
// settings and drives must outlive it.
#pragma once

#include <QDialog>

#include "client/client_config.h"
#include "client/record_drives.h"

class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace client::settingsui {

class CSYS_Disk_Seting : public QDialog {
 public:
  CSYS_Disk_Seting(ClientSettings &settings, RecordDrives &drives, QWidget *parent = nullptr);

  QTreeWidget *DriveList() const { return m_drives; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void Rebuild();
  void OnDriveChanged(QTreeWidgetItem *item);
  void OnConfirm();

  ClientSettings &m_settings;
  RecordDrives &m_driveStore;
  QTreeWidget *m_drives = nullptr;
  QProgressBar *m_progress = nullptr;
  bool m_initialised = false;
};

}  // namespace client::settingsui
