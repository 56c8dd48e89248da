// CPc_seting, the "System Settings" page: record drives, reserved space, segment length, page
// rotation, start at log-in, the window mode after login, station name, display mode, forced
// English, the skin switch, the versions and "Check Version" (the updater).
//
// Most controls write their GlobalConfig field and save at once; start at log-in, the window
// mode, auto-connect, overwrite and the reserved space wait for the next save (at the latest
// when the settings dialog closes). Controls carry their template ids (plat::ui::FindControl).
//
// Threads: UI thread only. Lifetime: made by its factory with the settings dialog; everything in
// SystemPageContext must outlive it.
#pragma once

#include <functional>
#include <string>

#include "station/core/record_storage.h"
#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/settings/settings_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace station::settings {

struct SystemPageContext {
  StationConfig &config;
  // Refreshes the drive table and its free space when the page opens; null: the table as stored.
  RecordStorage *storage = nullptr;
  const CaptureApi &capture;
  const CaptureChannels &channels;
  std::function<void()> save;
  std::function<void(const std::string &text)> appendLog;
  std::string programFolder;
  // What the start-at-log-in entry runs (the station program).
  std::string programPath;
};

class CPc_seting : public SettingsPage {
 public:
  explicit CPc_seting(SystemPageContext context, QWidget *parent = nullptr);

  int SkinByte() const { return m_nSkin; }

 private:
  void FillDriveList();
  void ShowFields();
  void OnDriveChanged(QTreeWidgetItem *item);
  void OnSetReserve();
  void OnSetSegment();
  void OnSetRotation();
  void OnStartWithSystem(bool checked);
  void OnWindowMode(int box, bool checked);
  void OnStationName(const QString &text);
  void OnDisplayMode(int box, bool checked);
  void OnSkinSwitch();
  void OnCheckVersion();
  void Save();
  void Log(const std::string &text);
  QCheckBox *Box(int id) const;
  QLineEdit *Edit(int id) const;

  SystemPageContext m_ctx;
  int m_nSkin = 0;
  bool m_bReady = false;
  QTreeWidget *m_drives = nullptr;
};

}  // namespace station::settings
