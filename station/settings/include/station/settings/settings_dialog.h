// sys_conf, the station's settings dialog: a tab control over seven settings pages with OK and
// Exit. The pages save their own changes as they are made; the dialog pushes the cameras' colour
// values to the capture library and saves once more when it closes, so neither OK nor Exit undoes
// a change.
//
// Threads: UI thread only. Lifetime: the opener builds it for one modal run (exec) and destroys
// it; the pages are made by their factories as children of the tab control when the dialog is
// built and go with it. Everything in SettingsDialogHost must outlive the dialog.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>

#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/station_peers.h"
#include "station/settings/settings_page.h"

class QPushButton;
class QTabBar;

namespace station::settings {

// What the dialog asks of the station.
struct SettingsDialogHost {
  StationConfig &config;
  CaptureChannels &channels;
  const CaptureApi &capture;
  // UnbindMotionWindows detaches the motion drawing of every channel.
  AlarmServices &alarms;
  // The camera-control test of the logged-in user ("admin" passes; else the users store decides).
  std::function<bool()> cameraControlAllowed;
  // Adds a line to the operation log for the logged-in user.
  std::function<void(const std::string &text)> appendLog;
  // Writes "config.dat" and "config.bak".
  std::function<void()> save;
  // OK: the main window takes changed video settings (null when there is no main window).
  std::function<void()> reinitVideo;
  // Exit: every opened channel's preview goes back to its view or floating window.
  std::function<void()> restorePreviews;
  // Where "disnet.dll" is looked for.
  std::string programFolder;
};

// One factory per tab (SettingsTab order); an empty one leaves its tab's page empty.
using SettingsPageFactories = std::array<SettingsPageFactory, kSettingsTabCount>;

class sys_conf : public QDialog {
 public:
  // rect: where the opener places the dialog (the main window's coordinates are screen ones here).
  sys_conf(SettingsDialogHost host, const SettingsPageFactories &factories, const QRect &rect,
           QWidget *parent = nullptr);
  ~sys_conf() override;

  int CurrentTab() const { return m_nCurrentTab; }
  // The page of a tab (an empty placeholder when its factory was empty).
  QWidget *Page(SettingsTab tab) const { return m_pages[static_cast<size_t>(tab)]; }
  QTabBar *Tabs() const { return m_tabs; }
  QPushButton *OkButton() const { return m_ok; }
  QPushButton *ExitButton() const { return m_exit; }

  // The tab control's page area: its client area less 8 pixels left, right and bottom and 30 top.
  static QRect PageArea(const QSize &tabControlSize);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

 private:
  void OnTabChanged(int tab);
  void OnOk();
  void PushColourSettings();
  void Log(uint32_t stringId);
  void DetachMotionDrawing();
  // Hides the current tab's page and tells it so.
  void HideCurrentPage();

  SettingsDialogHost m_host;
  QWidget *m_tabControl = nullptr;
  QTabBar *m_tabs = nullptr;
  QPushButton *m_ok = nullptr;
  QPushButton *m_exit = nullptr;
  std::array<QWidget *, kSettingsTabCount> m_pages{};
  std::array<bool, kSettingsTabCount> m_real{};  // the page came from its factory
  int m_nCurrentTab = 0;
  bool m_closing = false;
};

}  // namespace station::settings
