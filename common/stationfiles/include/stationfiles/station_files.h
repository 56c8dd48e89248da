// The names of the files the station keeps in its program folder: its settings and their backup,
// accounts, the record database with its journals and markers, the build number and the updater's
// state. The station's modules name their files from here, and the updater refuses an update list
// that names any of them, so the two never disagree about what an update may replace.
#pragma once

#include <string_view>

namespace stationfiles {

inline constexpr const char *kConfigFile = "config.dat";
inline constexpr const char *kConfigBackup = "config.bak";
inline constexpr const char *kStationDb = "sysCap.db";
inline constexpr const char *kDbRebuildStarted = "dblocking.dll";
inline constexpr const char *kDbRebuildDone = "dblocked.dll";
inline constexpr const char *kRecordFolders = "recordfolders.txt";
inline constexpr const char *kCloudAccount = "ddns.dll";
inline constexpr const char *kServers = "servers.conf";
inline constexpr const char *kBuiltInMailAccount = "builtin_mail.conf";
inline constexpr const char *kBuildNumber = "swversion.dll";
inline constexpr const char *kClearPasswordMarker = "clrps.dll";  // resets the administrator's password
// The updater's own state.
inline constexpr const char *kUpdateModel = "update.dll";
inline constexpr const char *kUpdatePhase = "updatestatus.dll";

// Every file above, with the database's journal files.
inline constexpr const char *kKeptFiles[] = {
    kConfigFile,       kConfigBackup,  kStationDb,     "sysCap.db-journal", "sysCap.db-wal", "sysCap.db-shm",
    kDbRebuildStarted, kDbRebuildDone, kRecordFolders, kCloudAccount,       kServers,        kBuiltInMailAccount,
    kBuildNumber,      kClearPasswordMarker, kUpdateModel, kUpdatePhase};

inline bool IsKeptFile(std::string_view name) {
  for (const char *kept : kKeptFiles)
    if (name == kept) return true;
  return false;
}

}  // namespace stationfiles
