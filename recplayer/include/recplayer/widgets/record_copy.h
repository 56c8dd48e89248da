// Copying record files into a folder the user chose (the file list's and the main window's
// "Save As"). Qt-free; any thread, though the player copies on the window thread.
//
// A source is copied only when it is a regular file inside the record folders of the store's
// drives; the copy lands directly in the chosen folder under the source's file name (the text
// after its last '/' or '\'), which must be a plain name. A file of that name in the folder is
// overwritten, but a symbolic link there is not followed.
#pragma once

#include <string>
#include <vector>

#include "recplayer/record_store.h"

namespace recplayer {

// The file name of a record path: the text after its last '/' or '\'; the whole text when it has
// none.
std::string RecordFileNameOf(const std::string &path);

// Copies source into folder; false (with a log line) when the source is refused or the copy fails.
bool CopyRecordFile(const RecordStore &store, const std::string &source, const std::string &folder);

// Copies every source in order; a failing copy is skipped. Returns the number copied.
int CopyRecordFiles(const RecordStore &store, const std::vector<std::string> &sources, const std::string &folder);

}  // namespace recplayer
