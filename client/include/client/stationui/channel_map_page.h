// CCH_INFO (dialog 450), the settings dialog's channel page: one row per video window (CH1 ...
// CH36) with the station and the station's channel it shows. The station and channel cells are
// drop-downs; a finished choice is stored in the window's record and "config.dat" is saved at once.
//
// Threads: UI thread. Lifetime: a child of the settings dialog's tab control; the store and the
// settings outlive it.
#pragma once

#include <QWidget>

#include <cstdint>

#include "client/client_config.h"
#include "client/station_store.h"
#include "platform/controls/list_controls.h"
#include "platform/ui/messages.h"

namespace client::stationui {

inline constexpr int kChannelListId = 1193;

class CCH_INFO : public QWidget {
 public:
  CCH_INFO(StationStore &store, ClientSettings &settings, QWidget *parent = nullptr);
  // The message port goes first, so nothing reaches the page while its children are destroyed.
  ~CCH_INFO() override;

  vexo::controls::CComboListCtrl *List() const { return m_list; }
  // Lists the 36 windows again from their records and the store's current list (the settings
  // dialog calls it whenever the page is selected).
  void Refresh();

 private:
  intptr_t OnMessage(const plat::ui::Message &message);
  void OnEndEdit(int row, int column, const QString &text);

  StationStore &m_store;
  ClientSettings &m_settings;
  vexo::controls::CComboListCtrl *m_list = nullptr;
  plat::ui::MessagePort *m_port = nullptr;
};

}  // namespace client::stationui
