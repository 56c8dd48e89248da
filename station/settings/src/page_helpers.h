// Small helpers the settings dialog's pages share. UI thread only.
#pragma once

#include <QString>

#include <cstdint>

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

}  // namespace station::settings
