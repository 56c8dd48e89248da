// "config.dat" and its copy "config.bak" in the program folder: loading with fall-back, saving
// both with a check, and the marker file "clrps.dll" that resets the administrator's password.
//
// Both files hold the remote administrator and mail passwords, which the station sends to its
// peers; they are created readable and writable by their owner only (mode 0600). Each is written
// whole to a temporary file beside it and renamed over it, so an older file with wider
// permissions is replaced, and a crash leaves either the old or the new file, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "station/core/station_config.h"
#include "station/core/station_user_services.h"
#include "stationfiles/station_files.h"

namespace station {

inline constexpr const char *kConfigFileName = stationfiles::kConfigFile;
inline constexpr const char *kConfigBackupName = stationfiles::kConfigBackup;
inline constexpr const char *kClearPasswordMarker = stationfiles::kClearPasswordMarker;

// Held while the configuration files are written. Recursive; code that changes several fields
// that another thread may save at the same time can hold it around the change and the save.
plat::CriticalSection &StationConfigLock();

// Writes bytes whole to a new file in path's folder (mode 0600), flushes it to the disk and
// renames it over path, so that a reader or a crash never meets a half-written file. False, and
// path untouched, when any step fails. Serves every settings image that is saved whole.
bool WriteFileReplacing(const std::string &path, std::span<const uint8_t> bytes);
// The first `limit` bytes of the file (fewer when it is shorter). False when it cannot be opened
// or a read fails.
bool ReadFilePrefix(const std::string &path, size_t limit, std::vector<uint8_t> &bytes);

// Writes the image of config to a temporary file in path's folder (mode 0600), flushes it to the
// disk and renames it to path. False, and path untouched, when any step fails.
bool WriteConfigFile(const std::string &path, const StationConfig &config);

// True when path holds a whole image with the magic and a matching checksum.
bool VerifyConfigFile(const std::string &path);

// The remote client keeps its settings in a "config.dat" of its own layout in the same container:
// 7688 bytes.
inline constexpr size_t kClientConfigImageSize = 7688;
// Whether the file at path is, whole and intact, the settings image of the other program of the
// suite that keeps a "config.dat" (the station's or the client's, by its size, the magic and its
// checksum), not the ownSize-byte image of the program asking. Both programs started from one
// folder would otherwise each take the other's file as damaged and write over it: a program that
// finds the other's image neither reads nor replaces it.
bool HoldsOtherProgramsConfig(const std::string &path, size_t ownSize);

// Under StationConfigLock: writes "config.dat", then "config.bak"; then checks each in turn and
// writes it once more when the check fails. True when both files passed their check or their
// second write completed. A "config.dat" that holds the client's settings is left as it is (a
// debug line says so) and only "config.bak" is written. Callers on any thread; the fields must not
// change during the call (see StationConfigLock).
bool SaveStationConfig(const StationConfig &config);

enum class ConfigSource { Main, Backup, Defaults };

// Called once at start, before other threads use config:
// - "config.dat" whole, with magic and checksum: its settings.
// - its magic wrong: the defaults at once (the backup is not tried).
// - missing, unreadable, shorter than an image or with a wrong checksum: "config.bak" when it is
//   whole with magic and checksum ("config.dat" is then restored from it at once), else the
//   defaults.
// - the client's settings (HoldsOtherProgramsConfig): a debug line, then "config.bak" as above or
//   the defaults, and "config.dat" is left as it is.
// Defaults are saved at once (to both files, or to "config.bak" alone as in SaveStationConfig).
// Then ApplyAdminPasswordReset.
ConfigSource LoadStationConfig(StationConfig &config, StationUserServices &users = NoStationUserServices());

// When "clrps.dll" exists in the program folder: clears the password and the description of
// user "admin" and, once that was done, deletes the marker (a request the users database could
// not carry out waits for the next call). True when the password was reset.
bool ApplyAdminPasswordReset(StationUserServices &users);

}  // namespace station
