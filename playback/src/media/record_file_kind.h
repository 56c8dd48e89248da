// Which reader a record file takes, by the extension of its path (the text from the last dot of
// its file name): ".mp4" exactly (the client's raw frame streams; ".MP4" is not one), ".avi" in
// any letter case (the station's AVI records). Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace vexoplay {

enum class RecordFileKind { kUnknown = -1, kRawStream = 0, kAvi = 1 };

// The extension of path: from the last dot of its last component, dot included; empty when that
// component has no dot.
std::string_view PathExtension(std::string_view path);

RecordFileKind KindOfRecordFile(std::string_view path);

}  // namespace vexoplay
