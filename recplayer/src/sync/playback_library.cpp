/*
 * Loads a dynamic playback library, resolves each export listed by RECPLAYER_SYNC_EXPORTS into a
 * member function pointer, and frees it again. Load calls Unload first, so a second Load replaces
 * the library, and Missing logs each absent export's name only once.
 */
#include "recplayer/sync/playback_library.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/system.h"
#include "station/core/station_helpers.h"

namespace recplayer::sync {

bool PlaybackLibrary::Load(const std::string &path) {
  Unload();
  const std::string file = path.empty() ? plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll")) : path;
  handle_ = plat::LoadLibraryFile(file);
  if (!handle_) {
    station::LogDebug("sync playback: the playback library %s cannot be loaded: %s\n", file.c_str(),
                      plat::LastLibraryError().c_str());
    return false;
  }
  // A missing export only clears this flag: the library stays loaded, the exports that were found
  // stay usable, and Load returns false.
  bool complete = true;
#define RECPLAYER_SYNC_RESOLVE(name)                                                     \
  name##_ = reinterpret_cast<decltype(&::name)>(plat::LibrarySymbol(handle_, #name));    \
  if (!name##_) {                                                                        \
    station::LogDebug("sync playback: the playback library has no export %s\n", #name); \
    complete = false;                                                                    \
  }
  RECPLAYER_SYNC_EXPORTS(RECPLAYER_SYNC_RESOLVE)
#undef RECPLAYER_SYNC_RESOLVE
  return complete;
}

void PlaybackLibrary::Unload() {
  if (!handle_) return;
  // This runs before the pointers are cleared, since it is itself one of them.
  if (Play_RealeseDDraw_) Play_RealeseDDraw_();
#define RECPLAYER_SYNC_CLEAR(name) name##_ = nullptr;
  RECPLAYER_SYNC_EXPORTS(RECPLAYER_SYNC_CLEAR)
#undef RECPLAYER_SYNC_CLEAR
  plat::FreeLibraryFile(handle_);
  handle_ = nullptr;
}

void PlaybackLibrary::Missing(const char *name) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> hold(mutex);
    // A name already logged returns here, and the log call below stays outside the lock.
    if (!logged.insert(name).second) return;
  }
  station::LogDebug("sync playback: the playback library's export %s is missing\n", name);
}

}  // namespace recplayer::sync
