// The playback library (libvexoplayer.so) as the synchronized playback calls it: loaded at run time
// from the program folder by its name (plat::LinuxLibraryName("VexoPlayer.dll")), each export found
// by its name. A missing library or export is logged once per name; a call to it then fails with
// the export's failure value (0).
//
// Threads: Load and Unload on the window thread while no call runs; the calls from any thread, as
// the library's own exports allow (the reverse step calls from the process clock's timer thread).
// Ownership: the object owns the library for its life. Unload shuts the library down
// (Play_RealeseDDraw) before it lets it go, so every port it opened is closed first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vexoplayer.h"

namespace recplayer::sync {

#define RECPLAYER_SYNC_EXPORTS(X)                                                                         \
  X(Play_RealeseDDraw) X(Play_OpenFile) X(Play_CloseFile) X(Play_Play) X(Play_Stop) X(Play_Pause)         \
  X(Play_Fast) X(Play_Slow) X(Play_Set_Speed) X(Play_OneByOne) X(Play_OneByOneBack) X(Play_SetPlayedTime) \
  X(Play_SetCurrentFrameNum) X(Play_GetFileTotalFrames) X(Play_GetFileTime) X(Play_GetPlayedTime)        \
  X(Play_GetPlayedFrames) X(Play_SetSearchIndex) X(Play_SetDecCallBack) X(Play_SetFileRefCallBack)        \
  X(Play_SetDisplayCallBack) X(Play_SetBackFastEndMsg) X(Play_PlaySound) X(Play_StopSound) X(SetDisplayCard_Mode)

class PlaybackLibrary {
 public:
  PlaybackLibrary() = default;
  ~PlaybackLibrary() { Unload(); }
  PlaybackLibrary(const PlaybackLibrary &) = delete;
  PlaybackLibrary &operator=(const PlaybackLibrary &) = delete;

  // Loads path (empty: the library's name in the program folder). False when it cannot be loaded
  // or lacks an export (each logged); the exports found still work.
  bool Load(const std::string &path = {});
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

#define RECPLAYER_SYNC_CALL(name)                              \
  template <typename... Args>                                  \
  auto name(Args... args) const {                              \
    using Result = decltype(::name(args...));                  \
    if (name##_) return name##_(args...);                      \
    Missing(#name);                                            \
    return Result{};                                           \
  }
  RECPLAYER_SYNC_EXPORTS(RECPLAYER_SYNC_CALL)
#undef RECPLAYER_SYNC_CALL

 private:
  static void Missing(const char *name);

  void *handle_ = nullptr;
#define RECPLAYER_SYNC_POINTER(name) decltype(&::name) name##_ = nullptr;
  RECPLAYER_SYNC_EXPORTS(RECPLAYER_SYNC_POINTER)
#undef RECPLAYER_SYNC_POINTER
};

}  // namespace recplayer::sync
