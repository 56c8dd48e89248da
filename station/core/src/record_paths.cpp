/*
 * Builds the folder and file names under which recordings, motion pictures and snapshots are
 * stored: root, then the record folder, kind, channel and day folders, then a file name made of
 * the channel and the moment.
 */
#include "station/core/record_paths.h"

#include <cstdio>

namespace station {
namespace {

// The final return covers a kind value outside the three enumerators, which then falls back to the
// video folder.
const char *KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Video: return "/Video";
    case RecordKind::Motion: return "/Motion";
    case RecordKind::Image: return "/Image";
  }
  return "/Video";
}

// "%02dCH%04d%02d%02d%02d%02d%02d": the channel and the moment, the stem of every file name.
std::string NameStem(int channel, const plat::LocalDateTime &t) {
  char stem[64];
  // The channel index is written one-based, so channel 0 gives "01CH". Every field has a fixed
  // zero-padded width, so within a channel the names sort in time order.
  std::snprintf(stem, sizeof stem, "%02dCH%04d%02d%02d%02d%02d%02d", channel + 1, t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return stem;
}

}  // namespace

std::string RecordRootFolder(std::string_view root) { return std::string(root) + kRecordFolderName; }

std::string RecordKindFolder(std::string_view root, RecordKind kind) { return RecordRootFolder(root) + KindName(kind); }

std::string RecordChannelFolder(std::string_view root, RecordKind kind, int channel) {
  char name[32];
  // Channel index 0 gives "/CH01".
  std::snprintf(name, sizeof name, "/CH%02d", channel + 1);
  return RecordKindFolder(root, kind) + name;
}

std::string RecordDayFolder(std::string_view root, RecordKind kind, int channel, const plat::LocalDateTime &t) {
  char name[32];
  // One folder per calendar day, written as eight digits: year, month, day.
  std::snprintf(name, sizeof name, "/%04d%02d%02d", t.year, t.month, t.day);
  return RecordChannelFolder(root, kind, channel) + name;
}

std::string RecordFileName(int channel, const plat::LocalDateTime &t) { return NameStem(channel, t) + ".avi"; }

std::string MotionImageName(int channel, const plat::LocalDateTime &t, int picture) {
  // The picture number follows a dash, so several motion pictures taken in the same second get
  // distinct names.
  return NameStem(channel, t) + "-" + std::to_string(picture) + ".jpg";
}

std::string SnapshotName(int channel, const plat::LocalDateTime &t) { return NameStem(channel, t) + ".bmp"; }

}  // namespace station
