/*
 * Shows the station and its channels as a two-level tree and reports right-clicks on channel rows
 * to the parent window. FillChannelTree rebuilds the items from the configuration and stores each
 * channel's index under kChannelRole. ChannelOfItem reads that index back for the mouse handler.
 * The constructor creates a COleDropTargetEx, which starts working once RegisterDropTarget has
 * run; OnMessage answers its drop messages, accepting only plain text, which it then discards.
 */
#include "station/ui/channel_tree.h"

#include <QMouseEvent>
#include <QHeaderView>

#include <algorithm>
#include <cstring>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"

namespace station::ui {

namespace {
// Item data role holding a channel's zero-based index. The root item stores 0 as well, so
// ChannelOfItem tells it apart by its missing parent.
constexpr int kChannelRole = Qt::UserRole + 1;

// Reads at most size bytes and stops at the first NUL, so a name that fills its whole array
// without a terminator still converts.
QString FixedText(const char *field, size_t size) { return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size))); }
}  // namespace

CBkTreeCtrl::CBkTreeCtrl(QWidget *parent, int controlId) : QTreeWidget(parent), m_pDropTarget(new COleDropTargetEx(this)) {
  plat::ui::SetControlId(this, controlId);
  // Each message for this widget goes to OnMessage with its id and wParam, and OnMessage's return
  // value becomes the message's answer.
  m_port = new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m.msg, m.wParam); });
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setFrameShape(QFrame::NoFrame);
  setIconSize(QSize(16, 16));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  // Only the items and lines are painted; the skin behind shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  setStyleSheet("QTreeWidget { background: transparent; color: rgb(214,219,226); }"
                "QTreeWidget::item:selected { background: rgba(76,141,219,110); color: white; }"
                "QScrollBar { background: rgb(24,26,30); width: 10px; height: 10px; }"
                "QScrollBar::handle { background: rgb(64,70,80); border-radius: 4px; min-height: 20px; min-width: 20px; }"
                "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }");
}

int CBkTreeCtrl::RegisterDropTarget() {
  // Registration happens at most once; later calls just report success.
  if (!m_bRegistered) m_pDropTarget->Register(this);
  m_bRegistered = 1;
  return 1;
}

namespace {
// Plain text only: dragged files offer their names as text too, but are no text data.
bool OffersText(const COleDropInfo *info) { return info && info->m_pDataObject && info->m_pDataObject->hasFormat("text/plain"); }
}  // namespace

// Copy is the only effect offered, and only for data that has a text/plain format.
intptr_t CBkTreeCtrl::OnDragOver(COleDropInfo *info) { return OffersText(info) ? DROPEFFECT_COPY : DROPEFFECT_NONE; }

intptr_t CBkTreeCtrl::OnDrop(COleDropInfo *info) {
  if (!OffersText(info)) return 0;
  (void)info->m_pDataObject->data("text/plain");  // fetched and not used: dropped text is discarded
  return 1;
}

// Answering -1 makes the drop target follow up with a plain WM_DROPTARGET_DROP, which OnDrop
// answers.
intptr_t CBkTreeCtrl::OnDropEx(COleDropInfo *) { return -1; }

// For the drop messages, wParam carries the drop info pointer. Any other message, enter and leave
// included, answers 0.
intptr_t CBkTreeCtrl::OnMessage(uint32_t msg, uintptr_t wParam) {
  auto *info = reinterpret_cast<COleDropInfo *>(wParam);
  switch (msg) {
    case WM_DROPTARGET_OVER: return OnDragOver(info);
    case WM_DROPTARGET_DROP: return OnDrop(info);
    case WM_DROPTARGET_DROPEX: return OnDropEx(info);
    default: return 0;
  }
}

int ChannelOfItem(const QTreeWidgetItem *item) {
  // Top-level items, the station root among them, carry no channel and give -1, as does an item
  // without the role.
  if (!item || !item->parent()) return -1;
  const QVariant v = item->data(0, kChannelRole);
  return v.isValid() ? v.toInt() : -1;
}

void CBkTreeCtrl::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    // Cleared first, so a right-click on empty space or on the root leaves no stale channel
    // behind.
    if (m_pContextChannel) *m_pContextChannel = -1;
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (item) {
      setCurrentItem(item);
      const int channel = ChannelOfItem(item);
      if (channel >= 0) {
        if (m_pContextChannel) *m_pContextChannel = channel;
        // The channel index travels in wParam; a click on the third channel row posts 2.
        plat::ui::PostMessage(plat::ui::ParentHandleOf(this), WM_TREE_RCLICK, static_cast<uintptr_t>(channel), 0);
      }
    }
  }
  // Runs for every button, so left and right clicks still select as usual.
  QTreeWidget::mousePressEvent(event);
}

// Accepted without calling the base handler, so the tree's own double-click handling never runs.
void CBkTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void FillChannelTree(CBkTreeCtrl &tree, const StationConfig &config, int channelCount) {
  tree.clear();
  const QPixmap rootIcon = plat::ui::LoadBitmap(562), channelIcon = plat::ui::LoadBitmap(560);
  auto *root = new QTreeWidgetItem(&tree, {FixedText(config.global.szStationName, sizeof config.global.szStationName)});
  root->setData(0, kChannelRole, 0);
  root->setIcon(0, QIcon(rootIcon));
  QFont bold = root->font(0);
  bold.setBold(true);
  root->setFont(0, bold);
  // Negative counts give a root with no children, and larger counts stop at kChannelCount.
  const int count = std::clamp(channelCount, 0, kChannelCount);
  for (int i = 0; i < count; ++i) {
    const auto &name = config.channels[i].szName;
    auto *item = new QTreeWidgetItem(root, {FixedText(name, sizeof name)});
    item->setData(0, kChannelRole, i);
    item->setIcon(0, QIcon(channelIcon));
  }
  root->setExpanded(true);
}

}  // namespace station::ui
