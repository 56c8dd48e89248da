// Folder and file names of the station's recordings, motion pictures and snapshots. The record
// player, the playback server and the record-table rebuild search for exactly these names.
//
// Under a drive root R (ending with '/'), channel c counted from 0 and written c + 1, time T:
//   R + "DVR_Record/Video/CH%02d/%04d%02d%02d/%02dCH%04d%02d%02d%02d%02d%02d.avi"
//   R + "DVR_Record/Motion/CH%02d/%04d%02d%02d/%02dCH%04d%02d%02d%02d%02d%02d-%d.jpg"
//   R + "DVR_Record/Image/CH%02d/%04d%02d%02d/%02dCH%04d%02d%02d%02d%02d%02d.bmp"
// Pure functions: no file system access, any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace station {

enum class RecordKind { Video, Motion, Image };

inline constexpr const char *kRecordFolderName = "DVR_Record";
// A day folder whose name was extended by this is left out of every later search for old files.
inline constexpr const char *kSkipSuffix = "skip";
// Length of a record file name ("01CH20240102030405.avi").
inline constexpr size_t kRecordFileNameLength = 22;

// R + "DVR_Record".
std::string RecordRootFolder(std::string_view root);
// R + "DVR_Record/Video" (Motion, Image).
std::string RecordKindFolder(std::string_view root, RecordKind kind);
// ... + "/CH%02d" with channel + 1.
std::string RecordChannelFolder(std::string_view root, RecordKind kind, int channel);
// ... + "/%04d%02d%02d" of t.
std::string RecordDayFolder(std::string_view root, RecordKind kind, int channel, const plat::LocalDateTime &t);

// File names inside the day folder.
std::string RecordFileName(int channel, const plat::LocalDateTime &t);
std::string MotionImageName(int channel, const plat::LocalDateTime &t, int picture);
std::string SnapshotName(int channel, const plat::LocalDateTime &t);

}  // namespace station
