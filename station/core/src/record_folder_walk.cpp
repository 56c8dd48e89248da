#include "station/core/record_folder_walk.h"

#include <dirent.h>

#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "station/core/record_storage.h"

namespace station {
namespace {

struct DirCloser {
  void operator()(DIR *dir) const { ::closedir(dir); }
};

// Calls onEntry with the full path of every entry of folder but "." and "..", sleeping 1 ms per
// entry; false when the stop flag ended the listing. A folder that cannot be listed has no
// entries.
template <typename OnEntry>
bool ForEachEntry(const std::string &folder, const std::atomic<bool> &stop, OnEntry onEntry) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return !stop.load();
  while (const dirent *entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (stop.load()) return false;
    plat::Sleep(1);
    if (!onEntry(folder + "/" + entry->d_name)) return false;
  }
  return !stop.load();
}

}  // namespace

bool WalkDayFolder(const std::string &dayFolder, const std::atomic<bool> &stop, const RecordFileVisitor &onFile) {
  return ForEachEntry(dayFolder, stop, [&](const std::string &path) {
    if (!IsDirectory(path)) onFile(path);
    return true;
  });
}

bool WalkVideoFolder(const std::string &videoFolder, const std::atomic<bool> &stop, const RecordFileVisitor &onFile) {
  return ForEachEntry(videoFolder, stop, [&](const std::string &channelFolder) {
    if (!IsDirectory(channelFolder)) return true;
    return ForEachEntry(channelFolder, stop, [&](const std::string &dayFolder) {
      return !IsDirectory(dayFolder) || WalkDayFolder(dayFolder, stop, onFile);
    });
  });
}

std::string FileNameOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(slash + 1));
}

}  // namespace station
