/*
 * Loads the playback library at run time and fills one function pointer for each export listed in
 * RECPLAYER_PLAYER_EXPORTS. Unload calls Play_RealeseDDraw, clears every pointer and then frees
 * the handle.
 */
#include "player_library.h"

#include "platform/system.h"
#include "player_parts.h"

namespace recplayer::ui {

bool PlayerLibrary::Load(const std::string &path) {
  // Load unloads first, so a second Load does not keep the old handle open.
  Unload();
  const std::string file = path.empty() ? plat::ProgramFile(plat::LinuxLibraryName("VexoPlayer.dll")) : path;
  handle_ = plat::LoadLibraryFile(file);
  if (!handle_) {
    LogPlayer("nivoplayer: the playback library %s cannot be loaded: %s \n", file.c_str(),
              plat::LastLibraryError().c_str());
    return false;
  }
  // A missing export is logged and its pointer stays null, but the other exports are still
  // resolved. Load returns false if any export was missing, yet the library stays loaded.
  bool complete = true;
#define RECPLAYER_RESOLVE(name)                                                                \
  name##_ = reinterpret_cast<decltype(&::name)>(plat::LibrarySymbol(handle_, #name));          \
  if (!name##_) {                                                                              \
    LogPlayer("nivoplayer: the playback library has no export %s \n", #name);                  \
    complete = false;                                                                          \
  }
  RECPLAYER_PLAYER_EXPORTS(RECPLAYER_RESOLVE)
#undef RECPLAYER_RESOLVE
  return complete;
}

void PlayerLibrary::Unload() {
  if (!handle_) return;
  // The shut-down call runs while its pointer and the handle are still valid, before both are
  // cleared.
  if (Play_RealeseDDraw_) Play_RealeseDDraw_();
#define RECPLAYER_CLEAR(name) name##_ = nullptr;
  RECPLAYER_PLAYER_EXPORTS(RECPLAYER_CLEAR)
#undef RECPLAYER_CLEAR
  plat::FreeLibraryFile(handle_);
  handle_ = nullptr;
}

void PlayerLibrary::LogMissing(const char *name) { LogMissingOnce("the playback library's export", name); }

}  // namespace recplayer::ui
