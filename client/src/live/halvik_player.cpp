#include "client/halvik_player.h"

#include "client/live_snapshot.h"
#include "platform/debug_output.h"

namespace client {

namespace {

// The stream port's callbacks: the client draws through the library; a decoded picture is only
// copied when a snapshot of its port was asked for.
void IgnoreFileReference() {}
void OnDecodedPicture(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info, intptr_t, intptr_t) {
  GrabDecodedPicture(port, picture, size, info);
}

}  // namespace

std::string PlaybackLibraryPath() { return plat::ProgramFile(plat::LinuxLibraryName(kPlaybackLibraryName)); }

// The library stays loaded for the process: the module reference is kept on purpose, so the
// entry points other bindings and the program hold stay valid.
CHalvikPlayer::~CHalvikPlayer() {
  m_pOwner = nullptr;
  UnbindEntryPoints();
}

int CHalvikPlayer::BindEntryPoints() {
  if (!m_hModule) return 0;
#define CLIENT_PLAYER_RESOLVE(name)                                                                \
  m_entry.name = reinterpret_cast<decltype(&::name)>(plat::LibrarySymbol(m_hModule, #name));      \
  if (!m_entry.name) {                                                                             \
    plat::DebugOutput("farview: " + m_szPath + " lacks " #name "; the playback library is not bound\n"); \
    return 0;                                                                                      \
  }
  CLIENT_PLAYER_ENTRY_POINTS(CLIENT_PLAYER_RESOLVE)
#undef CLIENT_PLAYER_RESOLVE
  m_bBound = 1;
  return 1;
}

int CHalvikPlayer::UnbindEntryPoints() {
  m_entry = PlayerEntryPoints{};
  return 1;
}

int OpenLiveStreamPort(CHalvikPlayer &binding, int port, plat::WindowHandle window) {
  const PlayerEntryPoints &e = binding.Entry();
  if (e.Play_SetFileRefCallBack)
    e.Play_SetFileRefCallBack(port, &IgnoreFileReference, reinterpret_cast<intptr_t>(&binding));
  if (e.Play_SetDecCallBack) e.Play_SetDecCallBack(port, &OnDecodedPicture);
  if (!e.Play_SetStreamOpenMode || !e.Play_SetStreamOpenMode(port, PLAY_STREAM_REALTIME)) return 0;
  if (!e.Play_OpenStream || !e.Play_OpenStream(port, 0, 0, kLiveStreamBufferSize)) return 0;
  const int result = e.Play_Play ? e.Play_Play(port, window) : 0;
  if (e.Play_SetVolume) e.Play_SetVolume(port, 0xFFFF);
  if (e.Play_PlaySound) e.Play_PlaySound(port);
  return result;
}

}  // namespace client
