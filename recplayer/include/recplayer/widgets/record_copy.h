// Copying record files into a folder the user chose (the file list's and the main window's
// "Save As"). Qt-free; any thread, though the player copies on the window thread.
//
// A source is copied only when it is a regular file inside the record folders of the store's
// drives; the copy lands directly in the chosen folder under the source's file name (the text
// after its last '/' or '\'), which must be a plain name. A file of that name in the folder is
// replaced only when the caller's question says so (the user is asked); a symbolic link there is
// never followed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recplayer/record_store.h"

namespace recplayer {

// The file name of a record path: the text after its last '/' or '\'; the whole text when it has
// none.
std::string RecordFileNameOf(const std::string &path);

// Asked, with the file name, when the chosen folder holds a file of that name already: true
// replaces it. Without a question the file there is kept.
using ReplaceQuestion = std::function<bool(const std::string &name)>;

// Copies source into folder; false (with a log line) when the source is refused, the file there
// is kept, or the copy fails.
bool CopyRecordFile(const RecordStore &store, const std::string &source, const std::string &folder,
                    const ReplaceQuestion &mayReplace = {});

// Copies every source in order; a failing or kept copy is skipped. Returns the number copied.
int CopyRecordFiles(const RecordStore &store, const std::vector<std::string> &sources, const std::string &folder,
                    const ReplaceQuestion &mayReplace = {});

}  // namespace recplayer
