// The settings pages' rules that need no window: the number conversions of the edits, the
// record drives of a first start, the skin switch file and the updater launch.
//
// Threads: the UI thread calls these (MarkSystemDriveAndSaveConfig takes StationConfigLock through
// SaveStationConfig); the pure functions may be called anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "station/core/station_config.h"
#include "station/record/station_peers.h"

namespace station::settings {

// The mount that plays the system drive: the root file system, as a drive-table root.
inline constexpr const char *kSystemDriveRoot = "/";
// Marker files in the program folder.
inline constexpr const char *kSysSkinFile = "sysskin.dll";
inline constexpr const char *kNoNetworkMarker = "disnet.dll";
// The updater as shipped ("Webrenew.dll") and the program names it runs under.
inline constexpr const char *kUpdaterSource = "Webrenew.dll";
inline constexpr const char *kUpdaterProgram = "ReWebrenew.exe";
inline constexpr const char *kAutoUpdaterProgram = "ReAutoNetfresh.exe";
// The start-at-log-in entry's name.
inline constexpr const char *kAutostartName = "DVR_SYSTEM";
// Longest station name in bytes (the field holds a terminator after it).
inline constexpr size_t kStationNameMaxBytes = sizeof(GlobalConfig::szStationName) - 1;

// Record segment minutes snapped to 5, 10, 20, 30 or 60: at most 5 gives 5, at most 10 gives 10,
// at most 20 gives 20, at most 30 gives 30, anything more 60.
int SnapSegmentMinutes(int minutes);

// Megabytes typed in an edit as a byte count; below 0 counts as 0.
uint64_t MegabytesToBytes(int megabytes);
// A reserve typed in megabytes (digits, with blanks around them) as a byte count; nothing when the
// text is no such number. Counts beyond the int range are held to it, as atoi's are.
std::optional<uint64_t> ReserveBytes(const std::string &typed);
// Whole megabytes and whole gigabytes of a byte count (bytes shifted right by 20 and 30).
uint64_t WholeMegabytes(uint64_t bytes);
// A drive-list size: "<whole gigabytes> G".
std::string GigabytesText(uint64_t bytes);

// True when text fits the station-name field.
bool StationNameFits(std::string_view text);

// Every row of the drive table may take recordings except the one whose root is systemRoot
// exactly (byte for byte).
void MarkRecordDrives(GlobalConfig &global, std::string_view systemRoot);
// First start: MarkRecordDrives with the system drive, then SaveStationConfig. The save's result.
bool MarkSystemDriveAndSaveConfig(StationConfig &config);

// The alarm services that capture control calls, with the first-start drive marks done here
// (MarkSystemDriveAndSaveConfig above); every other call goes to rest. Both must outlive it.
class DriveMarkingAlarmServices final : public AlarmServices {
 public:
  DriveMarkingAlarmServices(StationConfig &config, AlarmServices &rest) : config_(config), rest_(rest) {}
  void MarkSystemDriveAndSaveConfig() override { settings::MarkSystemDriveAndSaveConfig(config_); }
  void SelectMotionChannel(int channel) override { rest_.SelectMotionChannel(channel); }
  bool MotionTrackShown(int channel) override { return rest_.MotionTrackShown(channel); }
  void ClearMotionAlarmMark(int channel) override { rest_.ClearMotionAlarmMark(channel); }
  void UnbindMotionWindows() override { rest_.UnbindMotionWindows(); }
  void StopMotionWorker(int channel) override { rest_.StopMotionWorker(channel); }

 private:
  StationConfig &config_;
  AlarmServices &rest_;
};

// The skin switch: "sysskin.dll" in folder replaced by one byte, 1 when skinByte is 0 or less,
// else 0. The byte written (the page's new skin byte), or -1 when the file could not be written.
int SwitchSkinFile(const std::string &folder, int skinByte);

enum class UpdaterLaunch {
  Started,
  AlreadyRunning,  // a process of the updater's or the automatic updater's name runs
  SourceMissing,   // no "Webrenew.dll" in the program folder
  CopyFailed,
  StartFailed,
};

// "Check Version": unless an updater runs, copies "Webrenew.dll" of folder over the updater
// program (the platform's name of "ReWebrenew.exe") in folder, makes it executable and starts it
// without arguments and without waiting. Every outcome but Started is logged.
UpdaterLaunch LaunchUpdater(const std::string &folder);

}  // namespace station::settings
