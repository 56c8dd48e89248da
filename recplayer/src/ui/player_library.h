// The playback library as the record player uses it: loaded at run time by its name
// (plat::LinuxLibraryName("VexoPlayer.dll")) from the program folder, its exports found by name.
// A library or an export that is missing is logged once; the calls to it then fail (0).
//
// Threads: load and unload on the UI thread; the calls may come from any thread, as the library's
// own exports allow. The object outlives every port it opened: Unload shuts the library down
// (Play_RealeseDDraw) before letting it go.
#pragma once

#include <cstdint>
#include <string>

#include "vexoplayer.h"

namespace recplayer::ui {

#define RECPLAYER_PLAYER_EXPORTS(X)                                                                     \
  X(Play_RealeseDDraw) X(Play_OpenFile) X(Play_CloseFile) X(Play_Play) X(Play_Stop) X(Play_PlaySound)   \
  X(Play_StopSound) X(Play_SetDecCallBack) X(Play_SetDisplayCallBack) X(Play_SetFileRefCallBack)        \
  X(Play_SetBackFastEndMsg) X(Play_SetSearchIndex) X(Play_SetPlayedTime) X(Play_GetPlayedTime)          \
  X(Play_GetFileTime) X(Play_Set_Speed)

class PlayerLibrary {
 public:
  PlayerLibrary() = default;
  ~PlayerLibrary() { Unload(); }
  PlayerLibrary(const PlayerLibrary &) = delete;
  PlayerLibrary &operator=(const PlayerLibrary &) = delete;

  // Loads path (default: the library's name in the program folder); false when it cannot be
  // loaded or lacks an export (logged).
  bool Load(const std::string &path = {});
  // Play_RealeseDDraw, then the library goes. Nothing when it is not loaded.
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

  // The exports; each returns 0 when the library or the export is missing.
#define RECPLAYER_DECLARE_CALL(name)                                         \
  template <typename... Args>                                                \
  auto name(Args... args) {                                                  \
    using Result = decltype(::name(args...));                                \
    return name##_ ? name##_(args...) : Missing<Result>(#name);              \
  }
  RECPLAYER_PLAYER_EXPORTS(RECPLAYER_DECLARE_CALL)
#undef RECPLAYER_DECLARE_CALL

 private:
  template <typename Result>
  static Result Missing(const char *name) {
    LogMissing(name);
    return Result{};
  }
  static void LogMissing(const char *name);

  void *handle_ = nullptr;
#define RECPLAYER_DECLARE_POINTER(name) decltype(&::name) name##_ = nullptr;
  RECPLAYER_PLAYER_EXPORTS(RECPLAYER_DECLARE_POINTER)
#undef RECPLAYER_DECLARE_POINTER
};

}  // namespace recplayer::ui
