// sys_conf (dialog 104), the client's settings dialog: the tabs "CH Information" (the window to
// channel map), "Service Address" (the address book) and "System Setting" (CPc_seting). The pages
// save their own changes; OK saves once more and closes, Cancel closes.
//
// Threads: UI thread. Lifetime: one modal run; what the pages refer to outlives it.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

#include "client/client_config.h"
#include "client/record_drives.h"

class QTabWidget;

namespace client::settingsui {

class CPc_seting;

// The two pages the dialog gets from the windows that own the channel map and the address book.
// A factory makes its page as a child of parent; refresh (optional) runs each time the channel
// map tab is selected. An empty factory leaves an empty page (logged once per process).
struct ClientSettingsPages {
  std::function<QWidget *(QWidget *parent)> channelMap;
  std::function<void(QWidget *page)> refreshChannelMap;
  std::function<QWidget *(QWidget *parent)> addressBook;
};

class sys_conf : public QDialog {
 public:
  // rect: the screen rectangle the dialog occupies (its creator's choice); an empty one keeps the
  // dialog's own size.
  sys_conf(ClientSettings &settings, RecordDrives &drives, const ClientSettingsPages &pages, const QRect &rect,
           QWidget *parent = nullptr);

  QTabWidget *Tabs() const { return m_tabs; }
  CPc_seting *LocalPage() const { return m_local; }

  // Stored by the main window; the dialog never reads it.
  int m_nSelectedWindow = -1;

 private:
  void OnTabChanged(int index);

  ClientSettings &m_settings;
  ClientSettingsPages m_pages;
  QTabWidget *m_tabs = nullptr;
  QWidget *m_channelMap = nullptr;
  CPc_seting *m_local = nullptr;
};

}  // namespace client::settingsui
