/*
 * Shows one row per window with its station and remote channel, both picked from combo lists, and
 * writes each finished edit into the window slots of the shared settings. The list control talks
 * to the page through a message port. It asks for the combo items of a column, and it reports the
 * text of each finished edit. OnEndEdit then maps that text back to a station index or a channel
 * by matching the displayed labels. Every accepted change is saved at once.
 */
#include "client/stationui/channel_map_page.h"

#include <QVBoxLayout>

#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "station_texts.h"

namespace client::stationui {

namespace {

constexpr int kStationColumn = 1;
constexpr int kChannelColumn = 2;
// Sent by the list after every finished edit, once the text is in the cell.
constexpr uint32_t kEndEditMessage = vexo::controls::WM_COMBOLIST_GET_VALID_CHARS;

// Station names are fixed arrays that may lack a terminating zero, so the length is capped at the
// array size.
QString StationName(const StationEntry &entry) {
  return QString::fromUtf8(entry.name, static_cast<qsizetype>(::strnlen(entry.name, sizeof entry.name)));
}

}  // namespace

CCH_INFO::CCH_INFO(StationStore &store, ClientSettings &settings, QWidget *parent)
    : QWidget(parent), m_store(store), m_settings(settings) {
  plat::ui::SetControlId(this, 450);
  // Messages from the list arrive through this port. The port is deleted explicitly in the
  // destructor.
  m_port = new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); });
  m_list = new vexo::controls::CComboListCtrl(this, kChannelListId);
  SetListColumns(m_list, {{502, 200}, {503, 200}, {350, 180}});
  // The window column is fixed. The station and channel columns open combo lists.
  m_list->m_readOnlyColumns = {0};
  m_list->m_comboColumns = {kStationColumn, kChannelColumn};
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
  // The stations are loaded once, here. Refresh and the combo lists reuse the store's current list
  // without reloading it.
  m_store.LoadStations();
  Refresh();
}

CCH_INFO::~CCH_INFO() { delete m_port; }

void CCH_INFO::Refresh() {
  m_list->clear();
  for (int window = 0; window < kWindowCount; ++window) {
    auto *row = new QTreeWidgetItem(m_list);
    // Windows are numbered from 1 on screen but from 0 in windowSlots.
    row->setText(0, ChannelText(window + 1));
    const WindowSlot &slot = m_settings.windowSlots[window];
    // A station index outside the list shows no station, as everywhere else in the client.
    const StationEntry *entry = slot.nStation >= 0 ? m_store.At(slot.nStation) : nullptr;
    if (!entry) continue;
    row->setText(kStationColumn, StationName(*entry));
    // The channel shows only when there is a station. A negative channel leaves the channel cell
    // empty.
    if (slot.nRemoteChannel >= 0) row->setText(kChannelColumn, ChannelText(slot.nRemoteChannel + 1));
  }
}

intptr_t CCH_INFO::OnMessage(const plat::ui::Message &m) {
  if (m.msg == vexo::controls::WM_COMBOLIST_GET_ITEMS) {
    // lParam carries the list to append to and wParam the column. An unknown column gets no items,
    // but the message still returns 1.
    auto *items = reinterpret_cast<QStringList *>(m.lParam);
    if (!items) return 0;
    if (m.wParam == kStationColumn)
      for (const StationEntry &entry : m_store.Stations()) items->append(StationName(entry));
    else if (m.wParam == kChannelColumn)
      for (int channel = 1; channel <= kWindowCount; ++channel) items->append(ChannelText(channel));
    return 1;
  }
  // Only end-edit messages for this page's own list are handled. Anything else returns 0.
  if (m.msg == kEndEditMessage && m.wParam == kChannelListId) {
    const auto *edit = reinterpret_cast<const vexo::controls::ListEditInfo *>(m.lParam);
    if (edit) OnEndEdit(edit->row, edit->column, edit->text);
    return 1;
  }
  return 0;
}

void CCH_INFO::OnEndEdit(int row, int column, const QString &text) {
  // Rows beyond the window count, and columns other than station and channel, change nothing.
  if (row < 0 || row >= kWindowCount) return;
  WindowSlot &slot = m_settings.windowSlots[row];
  int chosen = -1;
  if (column == kStationColumn) {
    const StationEntry *current = slot.nStation >= 0 ? m_store.At(slot.nStation) : nullptr;
    // An edit that ends on the name already shown (cancelled, or the focus moved away) keeps the
    // window's own station even when an earlier station has the same name.
    if (current && StationName(*current) == text) return;
    const std::vector<StationEntry> &stations = m_store.Stations();
    // The first station whose name equals the text wins, so of two stations with the same name the
    // earlier one is chosen.
    for (size_t i = 0; i < stations.size() && chosen < 0; ++i)
      if (StationName(stations[i]) == text) chosen = static_cast<int>(i);
    if (chosen < 0) return;
    // The lock covers only the slot write. The save at the end runs after it is released.
    std::lock_guard<plat::CriticalSection> lock(ClientConfigLock());
    slot.nStation = chosen;  // the window keeps its channel
  } else if (column == kChannelColumn) {
    // Maps the text back by comparing it with each channel label. For example, the label for
    // channel 3 gives index 2.
    for (int channel = 0; channel < kWindowCount && chosen < 0; ++channel)
      if (ChannelText(channel + 1) == text) chosen = channel;
    if (chosen < 0) return;
    std::lock_guard<plat::CriticalSection> lock(ClientConfigLock());
    slot.nRemoteChannel = chosen;
  } else {
    return;
  }
  if (!SaveClientConfig(m_settings)) plat::DebugOutput("channel page: the window assignments could not be saved\n");
}

}  // namespace client::stationui
