/*
 * Builds the settings dialog: a tab bar over one page per settings tab. Each page is made by its
 * factory, or is an empty placeholder when the factory is absent or returns null. Pages are stored
 * by tab number in m_pages, and m_real marks the factory-made ones, so only those get Activate and
 * Deactivate as tabs change. OK and Exit (and Escape) both push every channel's colour settings to
 * the capture API and save before closing. OK also reinitialises video and detaches motion
 * drawing, while Exit restores previews.
 */
#include "station/settings/settings_dialog.h"

#include "page_helpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>

#include <atomic>

#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/settings/settings_rules.h"

namespace station::settings {

namespace {

constexpr int kDialogWidth = 800;
constexpr int kDialogHeight = 600;

// Per tab: its caption string, the string logged when it opens, and the name used when its page is
// missing.
struct TabInfo {
  uint32_t textId;
  uint32_t logId;
  const char *pageName;
};
// By tab number.
constexpr TabInfo kTabs[kSettingsTabCount] = {
    {408, 661, "system settings page"},  {407, 658, "video settings page"},
    {507, 659, "alarm settings page"},   {508, 660, "PTZ settings page"},
    {409, 662, "network status page"},   {410, 663, "record schedule page"},
    {509, 664, "user settings page"},
};
// The order the pages are built in.
constexpr SettingsTab kBuildOrder[kSettingsTabCount] = {
    SettingsTab::System, SettingsTab::Video, SettingsTab::Schedule, SettingsTab::Alarm,
    SettingsTab::Ptz,    SettingsTab::Users, SettingsTab::Network,
};

// One flag per tab, shared by the whole process, so a missing page is logged once per run however
// many times the dialog opens.
std::atomic<bool> g_missingLogged[kSettingsTabCount];


}  // namespace

// The page rectangle inside the tab control, below the 26-pixel tab bar; for the 788×548 control
// it starts at 8,30 and is 772×510.
QRect sys_conf::PageArea(const QSize &size) { return QRect(8, 30, size.width() - 16, size.height() - 38); }

sys_conf::sys_conf(SettingsDialogHost host, const SettingsPageFactories &factories, const QRect &rect, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_host(std::move(host)) {
  setWindowTitle(ResText(408));
  resize(kDialogWidth, kDialogHeight);

  // 1. The main window's current channel must be an opened one.
  if (m_host.channels.current.load() >= m_host.channels.count.load()) m_host.channels.current.store(0);

  // 2. Buttons and tabs.
  m_tabControl = new QWidget(this);
  m_tabControl->setObjectName("tab1034");
  m_tabControl->setGeometry(6, 6, kDialogWidth - 12, kDialogHeight - 52);
  m_tabs = new QTabBar(m_tabControl);
  m_tabs->setGeometry(2, 2, m_tabControl->width() - 4, 26);
  m_tabs->setExpanding(false);
  m_tabs->setUsesScrollButtons(false);
  m_tabs->setStyleSheet("QTabBar::tab { padding: 4px 8px; }");  // seven tabs fit the width
  // When the no-network marker file is present, the network tab keeps its place but gets no
  // caption, and OnTabChanged shows nothing for it.
  const bool noNetwork = FileExists(m_host.programFolder + "/" + kNoNetworkMarker);
  for (int t = 0; t < kSettingsTabCount; ++t)
    m_tabs->addTab(t == static_cast<int>(SettingsTab::Network) && noNetwork ? QString() : ResText(kTabs[t].textId));
  m_ok = new QPushButton(ResText(383), this);
  m_exit = new QPushButton(ResText(384), this);
  for (QPushButton *button : {m_ok, m_exit}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  m_ok->setGeometry(kDialogWidth - 220, kDialogHeight - 38, 96, 28);
  m_exit->setGeometry(kDialogWidth - 112, kDialogHeight - 38, 96, 28);
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(m_exit, &QPushButton::clicked, this, [this] { reject(); });

  // 3. The pages, each in the tab control's page area.
  const QRect area = PageArea(m_tabControl->size());
  // The build order differs from the tab order, but each page lands at its tab number, so the
  // order only decides which factory runs first.
  for (SettingsTab tab : kBuildOrder) {
    const auto t = static_cast<size_t>(tab);
    QWidget *page = factories[t] ? factories[t](m_tabControl) : nullptr;
    m_real[t] = page != nullptr;
    if (!page) {
      page = new QWidget(m_tabControl);
      if (!g_missingLogged[t].exchange(true)) LogDebug("settings dialog: the %s is missing \n", kTabs[t].pageName);
    }
    page->setGeometry(area);
    page->hide();
    m_pages[t] = page;
  }

  // 4. The system page shows first; opening logs nothing.
  m_pages[0]->show();
  m_tabs->setCurrentIndex(0);
  m_nCurrentTab = 0;
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { OnTabChanged(tab); });

  // 5. Where the opener wants it.
  if (rect.isValid()) setGeometry(rect);
}

sys_conf::~sys_conf() = default;

void sys_conf::DetachMotionDrawing() { m_host.alarms.UnbindMotionWindows(); }

void sys_conf::Log(uint32_t stringId) {
  if (m_host.appendLog) m_host.appendLog(LoadResString(stringId));
}

void sys_conf::OnTabChanged(int tab) {
  if (tab < 0 || tab >= kSettingsTabCount) return;
  // Asked before the current page is left; a missing callback counts as refused.
  const bool allowed = m_host.cameraControlAllowed && m_host.cameraControlAllowed();
  HideCurrentPage();
  // Recorded even when the tab stays empty, so HideCurrentPage later finds that page hidden and
  // does nothing.
  m_nCurrentTab = tab;

  const auto t = static_cast<size_t>(tab);
  const auto which = static_cast<SettingsTab>(tab);
  // Motion drawing stays attached only while the alarm page is shown.
  if (which != SettingsTab::Alarm) DetachMotionDrawing();
  const bool needsRight = which == SettingsTab::Video || which == SettingsTab::Alarm || which == SettingsTab::Ptz;
  if (needsRight && !allowed) return;  // the tab stays empty, without a message
  if (which == SettingsTab::Network && FileExists(m_host.programFolder + "/" + kNoNetworkMarker)) return;
  m_pages[t]->show();
  if (m_real[t]) static_cast<SettingsPage *>(m_pages[t])->Activate(m_host.channels.current.load());
  Log(kTabs[t].logId);
}

void sys_conf::PushColourSettings() {
  const int count = m_host.channels.count.load();
  // The loop is bounded by both the opened count and kChannelCount. Channels whose handle is -1
  // are skipped, and each capture call runs only if the API provides it.
  for (int c = 0; c < count && c < kChannelCount; ++c) {
    const int handle = m_host.channels.Handle(c);
    if (handle == -1) continue;
    const ChannelConfig &channel = m_host.config.channels[static_cast<size_t>(c)];
    if (m_host.capture.SetVideoPara)
      m_host.capture.SetVideoPara(handle, channel.nBrightness, channel.nContrast, channel.nSaturation, channel.nHue);
    if (m_host.capture.SetVideoSharp) m_host.capture.SetVideoSharp(handle, channel.nSharpness);
  }
}

void sys_conf::OnOk() {
  // m_closing lets only the first of OK, Exit or Escape run its steps.
  if (m_closing) return;
  m_closing = true;
  Log(653);
  if (m_host.reinitVideo) m_host.reinitVideo();
  PushColourSettings();
  if (m_host.save) m_host.save();
  DetachMotionDrawing();
  HideCurrentPage();
  done(QDialog::Accepted);
}

// Exit still pushes colours and saves, so edits made on the pages are kept; it differs from OK in
// restoring previews instead of reinitialising video.
void sys_conf::reject() {
  if (m_closing) return;
  m_closing = true;
  PushColourSettings();
  if (m_host.save) m_host.save();
  if (m_host.restorePreviews) m_host.restorePreviews();
  HideCurrentPage();
  done(QDialog::Rejected);
}

void sys_conf::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;  // Enter never closes the dialog
    case Qt::Key_Escape: event->accept(); reject(); return;
    default: QDialog::keyPressEvent(event);
  }
}

// The dialog has no close box; a close request from the window manager changes nothing.
void sys_conf::closeEvent(QCloseEvent *event) { event->ignore(); }

// A page already hidden is skipped, so Deactivate runs once per showing.
void sys_conf::HideCurrentPage() {
  const auto t = static_cast<size_t>(m_nCurrentTab);
  if (!m_pages[t] || !m_pages[t]->isVisible()) return;
  m_pages[t]->hide();
  if (m_real[t]) static_cast<SettingsPage *>(m_pages[t])->Deactivate();
}

}  // namespace station::settings
