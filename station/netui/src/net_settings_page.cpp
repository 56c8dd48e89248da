/*
 * Builds the network settings page and keeps every control in step with s_.config->global, writing
 * the config out through Save(s_) after each change. Most handlers follow the same steps: validate
 * the control, write the matching GlobalConfig field, call an optional NetUiServices function
 * through CallOr, then save. Port mapping is the one piece of work done off the UI thread. The
 * page owns a BackgroundJob whose job calls mapStationPorts, and handlers only Request it.
 * g.bNetwork holds the connection state, and ShowConnected mirrors it on screen; on connecting,
 * OnConnect reads back whatever the login form left in g.bNetwork.
 */
#include "station/netui/net_settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>

#include "dialog_kit.h"
#include "platform/controls/captions.h"
#include "platform/system.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/netui/account_dialogs.h"
#include "station/netui/remote_user_dialogs.h"

namespace station::netui {

using namespace detail;

// ---- BackgroundJob ----

BackgroundJob::BackgroundJob(std::function<void()> job) : job_(std::move(job)) {
  // The worker starts at once and sleeps in Loop until Request or the destructor wakes it, so job_
  // never runs on the constructing thread.
  thread_ = std::thread([this] { Loop(); });
}

// stop_ is set under the lock so Loop cannot miss it between its predicate check and its wait. A
// request still pending is dropped, not run. If the job is mid-run, join blocks until that run
// returns.
BackgroundJob::~BackgroundJob() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Requests coalesce because pending_ is a flag, not a count. Three calls made while the job runs
// give exactly one further run.
void BackgroundJob::Request() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending_ = true;
  }
  wake_.notify_all();
}

// Counts finished runs only; a run in progress is counted once job_ returns.
int BackgroundJob::Runs() {
  std::lock_guard<std::mutex> hold(lock_);
  return runs_;
}

// Shares the condition variable that Loop notifies after every run, and gives up after 30 seconds
// by returning false. Example: with runs_ at 1, WaitForRuns(2) returns true as soon as the next
// run ends.
bool BackgroundJob::WaitForRuns(int n) {
  std::unique_lock<std::mutex> hold(lock_);
  return wake_.wait_for(hold, std::chrono::seconds(30), [&] { return runs_ >= n; });
}

// The lock is held except while job_ runs, so Request can set pending_ during a run. pending_ is
// cleared before the run starts, so a request that arrives mid-run causes one more run instead of
// being lost.
void BackgroundJob::Loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return pending_ || stop_; });
    if (stop_) return;
    pending_ = false;
    running_ = true;
    hold.unlock();
    job_();
    hold.lock();
    running_ = false;
    ++runs_;
    // Wakes WaitForRuns callers; the worker's own wait rechecks its predicate, so this wakeup does
    // not start a run by itself.
    wake_.notify_all();
  }
}

// ---- CNet_Seting ----

namespace {

QString PortText(int port) { return QString::number(port); }

// A port from an edit: a decimal number from 1 to 65535, else nothing.
std::optional<int> ParsePort(const QLineEdit *edit) {
  bool ok = false;
  // Leading and trailing blanks are ignored, and any other non-digit makes toInt fail. Examples: "
  // 554 " gives 554, while "0", "65536" and "80a" give nothing.
  const int port = edit->text().trimmed().toInt(&ok, 10);
  if (!ok || port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

const char *CNet_Seting::NetworkHelpLink() { return "https://www.castora.example/help/network-settings"; }
const char *CNet_Seting::P2PHelpLink() { return "https://www.castora.example/help/p2p"; }

// mapping_ calls mapStationPorts on its own thread, and the value CallOr returns for it is
// discarded.
CNet_Seting::CNet_Seting(NetUiServices services, QWidget *parent)
    : SettingsPage(parent), s_(std::move(services)), mapping_([this] {
        CallOr(s_.mapStationPorts, "the port mapping", 0);
      }) {
  // --- the net setting group
  auto *netGroup = new QGroupBox(Res(412), this);
  plat::ui::SetControlId(netGroup, 1149);
  livePort_ = MakeEdit(netGroup, 1041, 6);
  remotePort_ = MakeEdit(netGroup, 1044, 6);
  playbackPort_ = MakeEdit(netGroup, 1045, 6);
  adapters_ = new QComboBox(netGroup);
  plat::ui::SetControlId(adapters_, 1015);
  QPushButton *setLocalIp = MakeButton(netGroup, 1111, 418);
  webHost_ = MakeEdit(netGroup, 1047, sizeof(GlobalConfig::szWebHost));
  webPort_ = MakeEdit(netGroup, 1048, 6);
  webService_ = new QCheckBox(Res(702), netGroup);
  plat::ui::SetControlId(webService_, 1043);
  QPushButton *upnp = MakeButton(netGroup, 1113, 411);
  auto *autoUpnp = new QCheckBox(Res(419), netGroup);
  plat::ui::SetControlId(autoUpnp, 1039);
  auto *p2p = new QCheckBox(Res(729), netGroup);
  plat::ui::SetControlId(p2p, 1042);
  QLabel *upnpNote = MakeLabel(netGroup, 1148, 417);
  auto *netGrid = new QGridLayout(netGroup);
  netGrid->addWidget(MakeLabel(netGroup, 1144, 413), 0, 0);
  netGrid->addWidget(MakeLabel(netGroup, 1145, 414), 0, 1);
  netGrid->addWidget(MakeLabel(netGroup, 1146, 415), 0, 2);
  netGrid->addWidget(livePort_, 1, 0);
  netGrid->addWidget(remotePort_, 1, 1);
  netGrid->addWidget(playbackPort_, 1, 2);
  netGrid->addWidget(MakeLabel(netGroup, 1147, 416), 2, 0, 1, 3);
  netGrid->addWidget(adapters_, 3, 0, 1, 2);
  netGrid->addWidget(setLocalIp, 3, 2);
  netGrid->addWidget(MakeLabel(netGroup, 1156, 759), 4, 0, 1, 2);
  netGrid->addWidget(MakeLabel(netGroup, 1157, 760), 4, 2);
  netGrid->addWidget(webHost_, 5, 0, 1, 2);
  netGrid->addWidget(webPort_, 5, 2);
  netGrid->addWidget(webService_, 6, 0, 1, 3);
  netGrid->addWidget(upnp, 7, 0);
  netGrid->addWidget(autoUpnp, 7, 1);
  netGrid->addWidget(p2p, 7, 2);
  netGrid->addWidget(upnpNote, 8, 0, 1, 3);
  // These controls are hidden from the start but are still wired below, and autoUpnp and p2p still
  // receive their check states from the config.
  for (QWidget *hidden : {static_cast<QWidget *>(upnp), static_cast<QWidget *>(autoUpnp), static_cast<QWidget *>(p2p),
                          static_cast<QWidget *>(upnpNote)})
    hidden->hide();

  // --- the net status group
  auto *statusGroup = new QGroupBox(Res(429), this);
  plat::ui::SetControlId(statusGroup, 1150);
  connect_ = MakeButton(statusGroup, 1112, 434);
  state_ = MakeLabel(statusGroup, 1122, 427);
  remoteUsers_ = MakeButton(statusGroup, 1004, 431);
  QPushButton *changeAdmin = MakeButton(statusGroup, 1005, 420);
  regName_ = MakeButton(statusGroup, 1002, 432);
  regUser_ = MakeButton(statusGroup, 1003, 433);
  QPushButton *cloud = new QPushButton(QStringLiteral("Cloud"), statusGroup);
  plat::ui::SetControlId(cloud, 1114);
  auto *statusGrid = new QGridLayout(statusGroup);
  statusGrid->addWidget(MakeLabel(statusGroup, 1155, 429), 0, 0);
  statusGrid->addWidget(state_, 0, 1);
  statusGrid->addWidget(connect_, 0, 2);
  statusGrid->addWidget(remoteUsers_, 1, 0, 1, 3);
  statusGrid->addWidget(changeAdmin, 2, 0);
  statusGrid->addWidget(regName_, 2, 1);
  statusGrid->addWidget(regUser_, 2, 2);
  statusGrid->addWidget(cloud, 3, 0);
  for (QWidget *hidden : {static_cast<QWidget *>(changeAdmin), static_cast<QWidget *>(regName_),
                          static_cast<QWidget *>(regUser_), static_cast<QWidget *>(cloud)})
    hidden->hide();

  // --- QQ remote control (its group box is never shown; the controls are)
  auto *qqGroup = new QGroupBox(Res(706), this);
  plat::ui::SetControlId(qqGroup, 1151);
  qqGroup->hide();
  qqRemote_ = new QCheckBox(Res(704), this);
  plat::ui::SetControlId(qqRemote_, 1040);
  qqContact_ = new QLineEdit(this);  // unbounded: the stored text is cut, the edit keeps what was typed
  plat::ui::SetControlId(qqContact_, 1046);

  // --- help links
  netHelp_ = new vexo::controls::CLabel(this, 1153);
  p2pHelp_ = new vexo::controls::CLabel(this, 1154);
  netHelp_->SetText(QStringLiteral("网络设置说明"));
  p2pHelp_->SetText(QStringLiteral("P2P 服务说明"));
  for (vexo::controls::CLabel *link : {netHelp_, p2pHelp_}) link->setMinimumSize(160, 20);

  auto *page = new QVBoxLayout(this);
  page->addWidget(netGroup);
  page->addWidget(statusGroup);
  page->addWidget(qqRemote_);
  page->addWidget(MakeLabel(this, 1152, 705));
  page->addWidget(qqContact_);
  auto *links = new QHBoxLayout;
  links->addWidget(netHelp_);
  links->addWidget(p2pHelp_);
  links->addStretch();
  page->addLayout(links);
  page->addStretch();

  // Runs before any connect, so loading the stored values cannot reach a handler that would save
  // them back.
  InitDialog();

  connect(setLocalIp, &QPushButton::clicked, this, [this] { OnSetLocalIp(); });
  connect(adapters_, &QComboBox::currentIndexChanged, this, [this](int row) { OnAdapterChanged(row); });
  connect(connect_, &QPushButton::clicked, this, [this] { OnConnect(); });
  // The dialogs behind these lambdas are created further down; they are dereferenced only on a
  // click, which cannot come before the constructor returns.
  connect(remoteUsers_, &QPushButton::clicked, this, [this] { userManager_->exec(); });
  connect(qqRemote_, &QCheckBox::clicked, this, [this](bool on) { OnQQRemote(on); });
  connect(qqContact_, &QLineEdit::textChanged, this, [this] { OnQQContact(); });
  connect(webService_, &QCheckBox::clicked, this, [this](bool on) { OnWebService(on); });
  connect(upnp, &QPushButton::clicked, this, [this] { OnUpnpButton(); });
  connect(autoUpnp, &QCheckBox::clicked, this, [this](bool on) { OnAutoUpnp(on); });
  connect(p2p, &QCheckBox::clicked, this, [this](bool on) { OnP2P(on); });
  connect(regUser_, &QPushButton::clicked, this, [this] { userRegister_->exec(); });
  connect(regName_, &QPushButton::clicked, this, [this] { newName_->exec(); });
  connect(changeAdmin, &QPushButton::clicked, this, [this] { OnChangeAdminPassword(); });
  connect(cloud, &QPushButton::clicked, this, [this] {
    CCFDDNSForm form(plat::ProgramFolder(), this);
    form.exec();
  });
  // Only the value 1 ticks these boxes; any other nonzero value shows unticked, unlike the != 0
  // tests in InitDialog.
  autoUpnp->setChecked(s_.config->global.bAutoUpnp == 1);
  p2p->setChecked(s_.config->global.bP2P == 1);

  // Each dialog is a child of the page, so Qt deletes it together with the page.
  userManager_ = new CNET_USER_M(s_, this);
  userRegister_ = new CNET_US_REG(s_, this);
  newName_ = new CNET_NEW_DVR_NAME(s_, this);
  loginForm_ = new CDVR_LOGIN_FORM(s_, this);
  changePassword_ = new CCheng_User_PS(s_, this);
}

CNet_Seting::~CNet_Seting() = default;

// Copies the stored config into the controls; it writes nothing back and does not save.
void CNet_Seting::InitDialog() {
  const GlobalConfig &g = s_.config->global;
  livePort_->setText(PortText(g.nLivePort));
  remotePort_->setText(PortText(g.nPort2));
  playbackPort_->setText(PortText(g.nPlaybackPort));
  FillAdapters();
  webHost_->setText(QString::fromStdString(std::string(TextOf(g.szWebHost))));
  webPort_->setText(PortText(g.nWebPort));
  webService_->setChecked(g.bWebService != 0);
  ShowConnected(g.bNetwork != 0);
  qqRemote_->setChecked(g.bQQRemote != 0);
  {
    // OnQQContact saves on every textChanged, so without the blocker loading the text would write
    // szQQContact back through SetText and save.
    const QSignalBlocker quiet(qqContact_);
    qqContact_->setText(QString::fromStdString(std::string(TextOf(g.szQQContact))));
  }
  for (vexo::controls::CLabel *link : {netHelp_, p2pHelp_}) StyleLinkLabel(link);
  // The help labels show only with skin variant 0 and a simplified-Chinese interface; otherwise
  // their links are still set but the labels stay hidden.
  const bool links = g.nSkinVariant == 0 && UiLanguage() == kLangSimplifiedChinese;
  netHelp_->m_strLink = QString::fromLatin1(NetworkHelpLink());
  p2pHelp_->m_strLink = QString::fromLatin1(P2PHelpLink());
  netHelp_->setVisible(links);
  p2pHelp_->setVisible(links);
}

// Online, the button and state label take their connected texts, remote user management is enabled
// and both registration buttons are disabled; offline reverses all of this.
void CNet_Seting::ShowConnected(bool connected) {
  connect_->setText(Res(connected ? 425 : 434));
  state_->setText(Res(connected ? 426 : 427));
  remoteUsers_->setEnabled(connected);
  regName_->setEnabled(!connected);
  regUser_->setEnabled(!connected);
}

// All three edits are checked before any field is written, so one bad port leaves every stored
// port unchanged. Example: live "554" with remote "0" shows the warning, selects the remote edit
// and returns false, and nLivePort keeps its old value.
bool CNet_Seting::ReadPorts() {
  std::optional<int> ports[3];
  QLineEdit *edits[3] = {livePort_, remotePort_, playbackPort_};
  for (int i = 0; i < 3; ++i) {
    ports[i] = ParsePort(edits[i]);
    if (!ports[i]) {
      Box(this, OwnString(OwnText::PortRange), kCaptionWarning);
      edits[i]->setFocus();
      edits[i]->selectAll();
      return false;
    }
  }
  GlobalConfig &g = s_.config->global;
  g.nLivePort = *ports[0];
  g.nPort2 = *ports[1];
  g.nPlaybackPort = *ports[2];
  return true;
}

// Signals are blocked because clear() would emit currentIndexChanged(-1). OnAdapterChanged would
// then store -1 in nSelAdapter and save it.
void CNet_Seting::FillAdapters() {
  const GlobalConfig &g = s_.config->global;
  const QSignalBlocker quiet(adapters_);
  adapters_->clear();
  // A negative count gives an empty list, and a count above kAdapterRows shows only the first
  // kAdapterRows addresses.
  const int count = std::clamp(g.nAdapterCount, 0, kAdapterRows);
  for (int i = 0; i < count; ++i) adapters_->addItem(QString::fromStdString(std::string(TextOf(g.szAdapterIp[i]))));
  // A stored selection outside the listed rows shows no selection; nSelAdapter itself is left as
  // it is.
  adapters_->setCurrentIndex(g.nSelAdapter >= 0 && g.nSelAdapter < count ? g.nSelAdapter : -1);
}

// Only queues the mapping, which runs on mapping_'s thread after this returns; every caller saves
// the config before calling.
void CNet_Seting::MapPortsWhenAuto() {
  if (s_.config->global.bAutoUpnp) mapping_.Request();
}

// Prefixes the loaded text with the station name in brackets, for example "[Yard]" followed by the
// text.
void CNet_Seting::LogStation(uint32_t textId) {
  Log(s_, "[" + std::string(TextOf(s_.config->global.szStationName)) + "]" + LoadResString(textId));
}

// The ports are validated and saved before the adapter list is refreshed. The second Save writes
// the state as it is after the refill, and the mapping is queued last.
void CNet_Seting::OnSetLocalIp() {
  if (!ReadPorts()) return;
  Save(s_);
  CallOr(s_.refreshAdapterList, "the adapter list");
  FillAdapters();
  Save(s_);
  MapPortsWhenAuto();
}

// Stores the combo row as the selected adapter index, then saves before queuing the mapping.
void CNet_Seting::OnAdapterChanged(int row) {
  s_.config->global.nSelAdapter = row;
  Save(s_);
  MapPortsWhenAuto();
}

// The ports are saved first on both branches. When online, the display goes offline before the
// controller is stopped. When offline, the controller is stopped before the login form opens, and
// the outcome is read back from g.bNetwork. Only the value 1 counts as connected, and only then is
// the login logged and bAutoConnect set and saved.
void CNet_Seting::OnConnect() {
  if (!ReadPorts()) return;
  Save(s_);
  GlobalConfig &g = s_.config->global;
  if (g.bNetwork) {
    ShowConnected(false);
    CallOr(s_.stopNetCtl, "the network controller", 0);
    GoOffline(s_, 425);
    return;
  }
  CallOr(s_.stopNetCtl, "the network controller", 0);
  loginForm_->exec();
  if (g.bNetwork == 1) {
    ShowConnected(true);
    LogStation(396);
    g.bAutoConnect = 1;
    Save(s_);
  } else {
    ShowConnected(false);
  }
}

// The flag is stored before the timer is started or stopped, then the config is saved.
void CNet_Seting::OnQQRemote(bool on) {
  s_.config->global.bQQRemote = on ? 1 : 0;
  if (on)
    CallOr(s_.startQQRemoteTimer, "QQ remote control");
  else
    CallOr(s_.stopQQRemoteTimer, "QQ remote control");
  Save(s_);
}

// Runs on every textChanged, so each keystroke is stored and saved.
void CNet_Seting::OnQQContact() {
  SetText(s_.config->global.szQQContact, Text(qqContact_));
  Save(s_);
}

// Turning the service off always clears the flag and saves. Turning it on with a bad port unticks
// the box and saves nothing. With a valid port, bWebService becomes 1 even if the start fails, but
// nWebPort and szWebHost change only when the start returns 0. Example: port "8080" and a start
// returning 0 stores 8080; a start returning 3 keeps the old port while the flag stays 1.
void CNet_Seting::OnWebService(bool on) {
  GlobalConfig &g = s_.config->global;
  if (!on) {
    g.bWebService = 0;
    CallOr(s_.stopWebServer, "the web server");
    Save(s_);
    return;
  }
  const std::optional<int> port = ParsePort(webPort_);
  if (!port) {
    // setChecked does not emit clicked; the blocker also keeps toggled and the other signals of
    // webService_ quiet while it is unticked.
    const QSignalBlocker quiet(webService_);
    webService_->setChecked(false);
    Box(this, OwnString(OwnText::PortRange), kCaptionWarning);
    webPort_->setFocus();
    return;
  }
  g.bWebService = 1;
  net::WebServerSettings web;
  web.livePort = g.nLivePort;
  web.webPort = *port;
  web.host = Text(webHost_);
  // When s_.startWebServer is unset, start stays an empty std::function, so CallOr is handed no
  // callable.
  const std::function<int()> start = s_.startWebServer ? std::function<int()>([&] { return s_.startWebServer(web); })
                                                      : std::function<int()>();
  if (CallOr(start, "the web server", -1) == 0) {
    g.nWebPort = *port;
    SetText(g.szWebHost, web.host);
  }
  Save(s_);
}

// Validates and saves the ports; the mapping itself is queued only when automatic mapping is on.
void CNet_Seting::OnUpnpButton() {
  if (!ReadPorts()) return;
  Save(s_);
  MapPortsWhenAuto();
}

// Turning on queues a mapping directly; turning off leaves a request that is already queued or
// running to go ahead.
void CNet_Seting::OnAutoUpnp(bool on) {
  s_.config->global.bAutoUpnp = on ? 1 : 0;
  if (on) mapping_.Request();
  Save(s_);
}

// Same sequence as OnQQRemote: flag, service call, save; the value returned by the service call is
// not checked.
void CNet_Seting::OnP2P(bool on) {
  s_.config->global.bP2P = on ? 1 : 0;
  if (on)
    CallOr(s_.startP2P, "the P2P service", -1);
  else
    CallOr(s_.stopP2P, "the P2P service", 0);
  Save(s_);
}

// The station goes offline, both on screen and through GoOffline, before the administrator's
// password dialog opens.
void CNet_Seting::OnChangeAdminPassword() {
  ShowConnected(false);
  GoOffline(s_, 425);
  changePassword_->ExecForAdministrator();
}

}  // namespace station::netui
