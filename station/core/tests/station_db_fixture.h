// A program folder of its own with the station database in it, and the sqlite3 shell to read
// the file from outside.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sqlite_shell.h"
#include "station/core/station_db.h"
#include "temp_program_folder.h"

namespace station {

class StationDbTest : public ::testing::Test {
 protected:
  std::string DbPath() const { return folder_.File(kStationDbFileName); }
  // Output of the sqlite3 shell running script on the station's file.
  std::string Shell(const std::string &script) const { return SqliteShell::Run(DbPath(), script); }

  TempProgramFolder folder_;
  StationDb db_;  // after folder_, so it closes before the folder goes
};

}  // namespace station
