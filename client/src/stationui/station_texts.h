// Texts and list set-up the station dialogs share.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/controls/list_controls.h"

namespace client::stationui {

// The client's text of id in its language.
QString Text(uint32_t id);
// "CH" (string 495) followed by number.
QString ChannelText(int number);
// Report-list columns: (string id, width) pairs in order; grid lines and full-row selection.
void SetListColumns(vexo::controls::CComboListCtrl *list, std::initializer_list<std::pair<uint32_t, int>> columns);

}  // namespace client::stationui
