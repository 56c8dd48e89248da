// CCLIENT_ADDRESS (dialog 451), the settings dialog's address-book page: the list of stations
// (name, address, the three ports, user; never the password), the right-click menu with Add and
// Delete, and a double click that edits the station under the cursor in CAddr_Client_Address.
//
// Deleting asks first. The windows of the deleted station are unassigned (station and channel
// -1); the windows of the stations after it follow their station down by one index, so every
// window keeps showing the station it was given. "config.dat" is saved at once.
//
// Threads: UI thread. Lifetime: a child of the settings dialog's tab control; the store and the
// settings outlive it.
#pragma once

#include <QWidget>

#include "client/client_config.h"
#include "client/station_store.h"
#include "platform/controls/list_controls.h"

class QMenu;

namespace client::stationui {

inline constexpr int kAddressListId = 1197;
// Commands of the right-click menu.
inline constexpr int kAddAddressCommand = 32803;
inline constexpr int kDeleteAddressCommand = 32805;

class CCLIENT_ADDRESS : public QWidget {
 public:
  CCLIENT_ADDRESS(StationStore &store, ClientSettings &settings, QWidget *parent = nullptr);

  vexo::controls::CComboListCtrl *List() const { return m_list; }
  // Reloads the store and lists its stations.
  void Fill();
  // The right-click menu at a global position (shown, not waited for); the menu deletes itself
  // when it closes.
  QMenu *ShowMenu(const QPoint &globalPos);
  // The menu's commands and the double click.
  void OnAdd();
  void OnEdit(int row);
  void OnDelete();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  int SelectedRow() const;
  void UnassignDeleted(int row);

  StationStore &m_store;
  ClientSettings &m_settings;
  vexo::controls::CComboListCtrl *m_list = nullptr;
};

}  // namespace client::stationui
