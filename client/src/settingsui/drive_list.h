// The drive list both drive dialogs show: one row per drive of the table (root, free and total
// size in whole gigabytes), its check box the drive's in-use flag.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <cstdint>

#include "client/client_config.h"

namespace client::settingsui {

QString ClientText(uint32_t id);
// A list with check boxes and full-row selection, control id `id`, columns 353, 354, 355 with
// the widths given.
QTreeWidget *MakeDriveList(QWidget *parent, int id, int totalWidth);
// Replaces the rows with those of the drive table; signals are blocked meanwhile.
void FillDriveList(QTreeWidget *list, const ClientGlobalConfig &global);

}  // namespace client::settingsui
