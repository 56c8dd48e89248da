// The settings dialog's "Network Status" page (CNet_Seting): the three published ports, the
// adapter whose address the station reports and maps, the connection to the central server, the
// remote-user manager, QQ remote control and the web service, and two help links. Every change
// goes into the settings and is saved at once; the port edits are taken when "Set Local IP" or
// "Connect"/"Disconnect" is pressed, and a port that is not a number from 1 to 65535 is refused
// with a message (nothing is taken then).
//
// Threads: UI thread. The gateway mapping (MapStationPorts) runs on the page's own worker thread,
// one request at a time; requests made while one runs are joined into one more run. The
// destructor waits for a running mapping.
// Lifetime: a child of the settings dialog for one run of it; the services outlive it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "station/netui/net_ui_services.h"
#include "station/settings/settings_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo::controls {
class CLabel;
}

namespace station::netui {

class CCheng_User_PS;
class CDVR_LOGIN_FORM;
class CNET_NEW_DVR_NAME;
class CNET_US_REG;
class CNET_USER_M;

// Runs a job on a thread of its own whenever asked; asks made during a run give one more run.
class BackgroundJob {
 public:
  explicit BackgroundJob(std::function<void()> job);
  ~BackgroundJob();  // waits for a running job
  void Request();
  // Runs finished so far (tests wait for a count with WaitForRuns).
  int Runs();
  // Waits until at least n runs have finished (tests; a real-time guard of 30 s ends the wait of
  // a failing test): whether they did.
  bool WaitForRuns(int n);

 private:
  void Loop();
  std::function<void()> job_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool running_ = false;
  bool stop_ = false;
  int runs_ = 0;
  std::thread thread_;
};

class CNet_Seting : public settings::SettingsPage {
 public:
  explicit CNet_Seting(NetUiServices services, QWidget *parent = nullptr);
  ~CNet_Seting() override;

  // The gateway mapping's worker (tests wait on it).
  BackgroundJob &Mapping() { return mapping_; }

  // The help-link targets.
  static const char *NetworkHelpLink();
  static const char *P2PHelpLink();

 private:
  void InitDialog();
  void ShowConnected(bool connected);
  bool ReadPorts();
  void FillAdapters();
  void MapPortsWhenAuto();
  void LogStation(uint32_t textId);

  void OnSetLocalIp();        // 1111
  void OnAdapterChanged(int row);  // 1015
  void OnConnect();           // 1112
  void OnQQRemote(bool on);   // 1040
  void OnQQContact();         // 1046
  void OnWebService(bool on); // 1043
  void OnUpnpButton();        // 1113 (hidden)
  void OnAutoUpnp(bool on);   // 1039 (hidden)
  void OnP2P(bool on);        // 1042 (hidden)
  void OnChangeAdminPassword();  // 1005 (hidden)

  NetUiServices s_;
  BackgroundJob mapping_;

  QLineEdit *livePort_;
  QLineEdit *remotePort_;
  QLineEdit *playbackPort_;
  QComboBox *adapters_;
  QLineEdit *webHost_;
  QLineEdit *webPort_;
  QCheckBox *webService_;
  QPushButton *connect_;
  QLabel *state_;
  QPushButton *remoteUsers_;
  QCheckBox *qqRemote_;
  QLineEdit *qqContact_;
  QPushButton *regName_;
  QPushButton *regUser_;
  vexo::controls::CLabel *netHelp_;
  vexo::controls::CLabel *p2pHelp_;

  CNET_USER_M *userManager_;
  CNET_US_REG *userRegister_;
  CNET_NEW_DVR_NAME *newName_;
  CDVR_LOGIN_FORM *loginForm_;
  CCheng_User_PS *changePassword_;
};

}  // namespace station::netui
