/*
 * The settings pages' rules and file actions: snapping segment lengths, parsing and converting the
 * reserve, formatting sizes, marking which drives record, writing the skin byte and starting the
 * updater. MarkSystemDriveAndSaveConfig changes the config under the station config lock.
 */
#include "station/settings/settings_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"

namespace station::settings {

namespace fs = std::filesystem;

// Rounds up to the next allowed length: 7 gives 10, 25 gives 30, 45 gives 60, and 0 or less gives
// 5.
int SnapSegmentMinutes(int minutes) {
  for (int step : {5, 10, 20, 30})
    if (minutes <= step) return step;
  return 60;
}

uint64_t MegabytesToBytes(int megabytes) {
  // A negative count would wrap to an enormous reserve that no drive could ever meet.
  if (megabytes <= 0) return 0;
  // 200 MB gives 200 × 1048576 = 209715200 bytes.
  return static_cast<uint64_t>(static_cast<double>(megabytes) * 1048576.0);
}

std::optional<uint64_t> ReserveBytes(const std::string &typed) {
  const size_t first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = typed.find_last_not_of(" \t");
  // Only digits may sit between the trimmed ends, so a sign, a decimal point or an inner space
  // refuses the text: " 200 " passes, but "-5" and "2 0" do not.
  for (size_t i = first; i <= last; ++i)
    if (typed[i] < '0' || typed[i] > '9') return std::nullopt;
  return MegabytesToBytes(LeadingNumber(typed));
}

// Rounds down: 1.5 MB of bytes gives 1.
uint64_t WholeMegabytes(uint64_t bytes) { return bytes >> 20; }

std::string GigabytesText(uint64_t bytes) {
  char text[32];
  // Whole gigabytes, rounded down: 1.5 GiB shows as "1 G".
  std::snprintf(text, sizeof text, "%u G", static_cast<unsigned>(bytes >> 30));
  return text;
}

bool StationNameFits(std::string_view text) { return text.size() <= kStationNameMaxBytes; }

void MarkRecordDrives(GlobalConfig &global, std::string_view systemRoot) {
  const int count = std::clamp(global.nDriveCount, 0, kDriveRows);
  for (int i = 0; i < count; ++i) {
    DriveRow &row = global.DriveTable[i];
    // The row whose root equals systemRoot is not used for recording; every other row is,
    // replacing any earlier choice.
    row.bUse = TextOf(row.szRoot) == systemRoot ? 0 : 1;
  }
}

bool MarkSystemDriveAndSaveConfig(StationConfig &config) {
  plat::CsLock lock(StationConfigLock());
  MarkRecordDrives(config.global, kSystemDriveRoot);
  return SaveStationConfig(config);
}

int SwitchSkinFile(const std::string &folder, int skinByte) {
  // Toggles: a skin byte of 0 or less writes 1, and anything above writes 0. The result, or -1 on
  // a failed write, becomes the caller's new byte.
  const char written = skinByte <= 0 ? 1 : 0;
  const std::string path = folder + "/" + kSysSkinFile;
  std::error_code ec;
  fs::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.put(written);
  if (!out.flush()) {
    LogDebug("%s not written \n", path.c_str());
    return -1;
  }
  return written;
}

UpdaterLaunch LaunchUpdater(const std::string &folder) {
  const std::string program = plat::LinuxProgramName(kUpdaterProgram);
  // If either updater is already running, the launch stops before anything is copied.
  if (plat::FindProcessByName(program) != 0 ||
      plat::FindProcessByName(plat::LinuxProgramName(kAutoUpdaterProgram)) != 0) {
    LogDebug("updater: %s already runs \n", program.c_str());
    return UpdaterLaunch::AlreadyRunning;
  }
  const std::string source = folder + "/" + kUpdaterSource;
  const std::string target = folder + "/" + program;
  if (!FileExists(source)) {
    LogDebug("updater: %s is missing, nothing started \n", source.c_str());
    return UpdaterLaunch::SourceMissing;
  }
  std::error_code ec;
  // The updater runs from a fresh copy with mode 0755 (owner rwx, group and others r-x); a copy or
  // permission error stops before anything starts.
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec, ec);
  if (ec) {
    LogDebug("updater: %s not copied to %s: %s \n", source.c_str(), target.c_str(), ec.message().c_str());
    return UpdaterLaunch::CopyFailed;
  }
  const pid_t pid = plat::StartProgram(target);
  if (pid < 0) {
    // A negative pid carries the error number negated, as strerror(-pid) reads it.
    LogDebug("updater: %s not started: %s \n", target.c_str(), std::strerror(-pid));
    return UpdaterLaunch::StartFailed;
  }
  return UpdaterLaunch::Started;
}

}  // namespace station::settings
