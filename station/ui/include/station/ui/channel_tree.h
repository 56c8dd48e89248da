// CBkTreeCtrl: the channel tree of the standard skin. Root: the station's name (bold); children:
// the channels by name, each carrying its channel index. It paints only its items and lines over
// whatever lies behind it, accepts dragged text (and discards it), and reports a right click on a
// channel to its parent with WM_TREE_RCLICK.
//
// Threads: user-interface thread only.
#pragma once

#include <QTreeWidget>

#include <cstdint>

#include "station/core/station_config.h"
#include "station/ui/drop_target.h"

namespace plat::ui {
class MessagePort;
}

namespace station::ui {

// Posted to the tree's parent: wParam the channel index, lParam 0.
inline constexpr uint32_t WM_TREE_RCLICK = 0x723;

class CBkTreeCtrl : public QTreeWidget {
 public:
  explicit CBkTreeCtrl(QWidget *parent = nullptr, int controlId = 1203);

  // Registers the drop target once; returns 1.
  virtual int RegisterDropTarget();
  // Answers to the drop target's messages.
  virtual intptr_t OnDrop(COleDropInfo *info);
  virtual intptr_t OnDropEx(COleDropInfo *info);
  virtual intptr_t OnDragOver(COleDropInfo *info);

  // The context channel: where the channel of the last right click is kept (-1: none); the
  // station points it at the settings field that is saved with the configuration.
  int32_t *m_pContextChannel = nullptr;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam);
  COleDropTargetEx *m_pDropTarget;
  int m_bRegistered = 0;
  plat::ui::MessagePort *m_port;
};

// Rebuilds the tree: the station name as the bold, expanded root (icon 562), then one child per
// channel below channelCount with its name (icon 560) and its index as item data.
void FillChannelTree(CBkTreeCtrl &tree, const StationConfig &config, int channelCount);
// The channel index of a channel item; -1 for the root or no item.
int ChannelOfItem(const QTreeWidgetItem *item);

}  // namespace station::ui
