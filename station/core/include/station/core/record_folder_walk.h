// Walks the record folders of one drive the way the record-table rebuild (and the record
// player's re-indexing) reads them: every channel folder of "DVR_Record/Video", every day folder
// in it, every file in a day folder. Names of channel and day folders are not checked; entries
// come in the file system's order. The walk sleeps 1 ms per entry on the process clock so that a
// large tree does not starve the recording threads, and stops as soon as the stop flag is set.
// Runs on the caller's thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace station {

// Called with the full path of every file of a day folder.
using RecordFileVisitor = std::function<void(const std::string &path)>;

// Both return false when the stop flag ended the walk, true when it went through.
bool WalkVideoFolder(const std::string &videoFolder, const std::atomic<bool> &stop, const RecordFileVisitor &onFile);
bool WalkDayFolder(const std::string &dayFolder, const std::atomic<bool> &stop, const RecordFileVisitor &onFile);

// The text after the last '/', empty when there is none.
std::string FileNameOfPath(std::string_view path);

}  // namespace station
