// CHalvikPlayer: the playback library (libvexoplayer.so) bound by name for one live stream
// player. It loads the library from the program folder, resolves the 35 functions the client's
// stream players may call into a table of entry points, and turns a port into the live-stream
// sink of one video window (OpenLiveStreamPort).
//
// The library is loaded by its Linux name from the program folder (the platform's name mapping);
// the program links the same library, so both reach one set of 128 ports.
//
// Threads: made, loaded and replaced on the user-interface thread. After binding the table does
// not change, so the stream player's receive thread reads it freely (Play_InputData).
#pragma once

#include "client/dll_object.h"
#include "platform/window_handles.h"
#include "vexoplayer.h"

namespace client {

// The functions resolved, in the order they are resolved.
#define CLIENT_PLAYER_ENTRY_POINTS(X)                                                                  \
  X(Play_InitDDraw) X(Play_RealeseDDraw) X(Play_OpenFile) X(Play_CloseFile) X(Play_Play) X(Play_Stop) \
  X(Play_Pause) X(Play_Fast) X(Play_Slow) X(Play_OneByOne) X(Play_SetPlayPos) X(Play_GetPlayPos)     \
  X(Play_SetFileEndMsg) X(Play_SetVolume) X(Play_StopSound) X(Play_PlaySound) X(Play_OpenStream)     \
  X(Play_InputData) X(Play_CloseStream) X(Play_GetCaps) X(Play_GetFileTime) X(Play_SetPlayedTime)    \
  X(Play_GetPlayedTime) X(Play_GetPlayedFrames) X(Play_CaptureImage) X(Play_SetDecCallBack)          \
  X(Play_SetDisplayCallBack) X(Play_GetFileTotalFrames) X(Play_GetCurrentFrameRate)                  \
  X(Play_SetStreamOpenMode) X(Play_GetSdkVersion) X(Play_OneByOneBack) X(Play_GetPictureSize)        \
  X(Play_SetFileRefCallBack) X(Play_RefreshPlay)

struct PlayerEntryPoints {
#define CLIENT_PLAYER_ENTRY_FIELD(name) decltype(&::name) name = nullptr;
  CLIENT_PLAYER_ENTRY_POINTS(CLIENT_PLAYER_ENTRY_FIELD)
#undef CLIENT_PLAYER_ENTRY_FIELD
};

inline constexpr int kPlayerEntryPointCount = 35;
// The stream port's input buffer asked for (the library makes it a 4 MB ring).
inline constexpr uint32_t kLiveStreamBufferSize = 102400;

// The playback library's file name as the suite names it; LinuxLibraryName maps it.
inline constexpr const char *kPlaybackLibraryName = "VexoPlayer.dll";
// The path the bindings load: the mapped name in the program folder.
std::string PlaybackLibraryPath();

class CHalvikPlayer final : public CDllObject {
 public:
  // owner: the main window (an opaque pointer the binding only keeps).
  explicit CHalvikPlayer(void *owner) : m_pOwner(owner) {}
  ~CHalvikPlayer() override;

  // 0 when no module is loaded. Resolves the list in order; at the first name that does not
  // resolve returns 0 with a log line (the entry points resolved before it stay set).
  int BindEntryPoints() override;
  // Clears every entry point; returns 1.
  int UnbindEntryPoints() override;

  const PlayerEntryPoints &Entry() const { return m_entry; }
  void *Owner() const { return m_pOwner; }
  plat::WindowHandle m_hVideoWnd = nullptr;

 private:
  void *m_pOwner;
  PlayerEntryPoints m_entry;
};

// Makes port the live-stream sink of window: the file-reference callback (does nothing) and the
// decode callback (grabs a picture for a snapshot asked for, live_snapshot.h), real-time open mode, a stream of kLiveStreamBufferSize, play into the window, full
// volume and the sound of this port. 0 when the open mode or the stream cannot be set up, else
// the result of Play_Play. Calls only bound entry points.
int OpenLiveStreamPort(CHalvikPlayer &binding, int port, plat::WindowHandle window);

}  // namespace client
