// Small helpers the settings dialog's pages share. UI thread only.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/string_table.h"

namespace station::settings {

// A string of the station's string table, in the language chosen.
inline QString ResText(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

// widget, given its control id.
template <typename W>
W *Made(W *widget, int id) {
  plat::ui::SetControlId(widget, id);
  return widget;
}

// Refuses a reserve that is no number: string 3105 under the reserve dialog's title.
inline void RefuseReserve(QWidget *parent) {
  plat::ui::MessageBox(parent, LoadResString(3105), LoadResString(401), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

}  // namespace station::settings
