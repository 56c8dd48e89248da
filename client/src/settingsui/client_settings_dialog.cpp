/*
 * Builds the client's settings dialog: a tab widget with the channel-map and address-book pages,
 * made by the factories in the pages bundle, and the local settings page, with OK and Cancel
 * below. OK saves the shared ClientSettings through SaveClientConfig before closing. Cancel only
 * closes, so it does not undo anything a page has already saved on its own. Returning to the first
 * tab runs the optional refresh callback on the channel map, so that page can show changes made on
 * other tabs.
 */
#include "client/settingsui/client_settings_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

#include "client/settingsui/local_settings_page.h"
#include "drive_list.h"
#include "platform/debug_output.h"
#include "platform/ui/messages.h"

namespace client::settingsui {
namespace {

// The page a factory makes, or an empty page with one log line per process and page.
QWidget *MakePage(const std::function<QWidget *(QWidget *)> &factory, QWidget *parent, std::atomic<bool> &logged,
                  const char *what) {
  // With a factory the page is whatever it returns and nothing is logged. A null factory gives a
  // blank widget, so the tab still exists and the tab indexes stay fixed.
  if (factory) return factory(parent);
  // exchange returns the previous flag, so only the first missing page of each kind in the process
  // writes the line, even across several dialogs or threads.
  if (!logged.exchange(true)) plat::DebugOutput(std::string("client settings: the ") + what + " page is missing");
  return new QWidget(parent);
}

// One flag per page kind. Both are shared by every dialog for the life of the process and are
// never reset.
std::atomic<bool> g_channelMapLogged{false};
std::atomic<bool> g_addressBookLogged{false};

}  // namespace

sys_conf::sys_conf(ClientSettings &settings, RecordDrives &drives, const ClientSettingsPages &pages, const QRect &rect,
                   QWidget *parent)
    : QDialog(parent), m_settings(settings), m_pages(pages) {
  plat::ui::SetControlId(this, 104);
  m_tabs = new QTabWidget(this);
  plat::ui::SetControlId(m_tabs, 1034);
  // The channel map must stay at index 0, because OnTabChanged refreshes it only when that index
  // becomes current.
  m_channelMap = MakePage(m_pages.channelMap, m_tabs, g_channelMapLogged, "channel map");
  QWidget *addressBook = MakePage(m_pages.addressBook, m_tabs, g_addressBookLogged, "address book");
  m_local = new CPc_seting(settings, drives, m_tabs);
  m_tabs->addTab(m_channelMap, ClientText(487));
  m_tabs->addTab(addressBook, ClientText(488));
  m_tabs->addTab(m_local, ClientText(408));
  m_tabs->setCurrentIndex(0);

  auto *ok = new QPushButton(ClientText(383), this);
  plat::ui::SetControlId(ok, 1);
  ok->setDefault(true);
  auto *cancel = new QPushButton(ClientText(384), this);
  plat::ui::SetControlId(cancel, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(m_tabs, 1);
  layout->addLayout(buttons);

  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
  connect(ok, &QPushButton::clicked, this, [this] {
    SaveClientConfig(m_settings);
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // An invalid rectangle, such as a default QRect, leaves size and position to the layout and the
  // window system.
  if (rect.isValid()) setGeometry(rect);
}

void sys_conf::OnTabChanged(int index) {
  // Only the first tab is refreshed, and the callback gets the page widget itself. An empty
  // callback does nothing.
  if (index == 0 && m_pages.refreshChannelMap) m_pages.refreshChannelMap(m_channelMap);
}

}  // namespace client::settingsui
