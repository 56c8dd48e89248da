// CPc_seting (dialog 158), the client's local settings page of its settings dialog: the record
// drives the user allows (a list with a check box per drive), the free-space reserve (the reserve
// dialog CFree_disk_Set), and the record segment length in minutes. Every change is saved to
// "config.dat" at once.
//
// Threads: UI thread. Lifetime: a child of the settings dialog's tab control; settings and drives
// must outlive it.
#pragma once

#include <QWidget>

#include "client/client_config.h"
#include "client/record_drives.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace client::settingsui {

class CPc_seting : public QWidget {
 public:
  CPc_seting(ClientSettings &settings, RecordDrives &drives, QWidget *parent = nullptr);

  QTreeWidget *DriveList() const { return m_drives; }
  QLineEdit *MinutesEdit() const { return m_minutes; }

 private:
  void OnDriveChanged(QTreeWidgetItem *item);
  void OnReserve();
  void OnRecordFileTime();

  ClientSettings &m_settings;
  RecordDrives &m_driveStore;
  QTreeWidget *m_drives = nullptr;
  QLineEdit *m_minutes = nullptr;
  bool m_initialised = false;
};

// The segment minutes the "Record File Time" button stores for the edit's text: the leading
// decimal number, 5 for 0, below or no number, 60 above 60.
int RecordFileMinutes(const QString &text);

}  // namespace client::settingsui
