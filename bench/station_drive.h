// The station lines' record drive: a scratch folder listed in the program folder's record
// folders file becomes the only drive the station records on.
#pragma once

#include <string>

#include "station/core/fixed_text.h"
#include "station/core/record_storage.h"
#include "station/core/station_config.h"

namespace bench {

// Reads the drive table again and marks drive (as listed, with its trailing slash) as the one
// record drive of config.
inline void RecordOnlyOn(station::StationConfig &config, station::RecordStorage &storage, const std::string &drive) {
  storage.RefreshDriveTable();
  for (int row = 0; row < config.global.nDriveCount; ++row) {
    station::DriveRow &d = config.global.DriveTable[row];
    d.bUse = station::TextOf(d.szRoot) == drive ? 1 : 0;
    if (d.bUse) config.global.nRecordDrive = row;
  }
}

}  // namespace bench
