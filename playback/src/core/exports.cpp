// The exported C API: every export finds its port, tests the port's player and dispatches.
#include <memory>

#include "decode_callback.h"
#include "player_renderers.h"
#include "player_stages.h"
#include "ports.h"
#include "vexoplayer.h"

using vexoplay::CPlayer;
using vexoplay::PlayPort;

namespace {

// The port's player when it is active (state not stopped); null otherwise or for a bad port.
std::shared_ptr<CPlayer> ActivePlayer(int port) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return nullptr;
  // The shared_ptr copy keeps the player alive for the whole call even if another thread replaces
  // the port's player meanwhile; Active filters out stopped players.
  std::shared_ptr<CPlayer> player = p->Hold();
  return player && player->Active() ? player : nullptr;
}

bool IsStreamKind(int kind) { return kind == PLAY_STREAM_REALTIME || kind == PLAY_STREAM_PACED; }

// The active file player's own operations, with the player kept alive during the call.
struct ActiveFile {
  std::shared_ptr<CPlayer> player;
  vexoplay::FilePlayerControl *control = nullptr;
  explicit ActiveFile(int port) : player(ActivePlayer(port)) {
    // Checking the kind first limits the cast to file players; if the cast still fails, control
    // stays null and the object tests false.
    if (player && player->kind() == vexoplay::kFilePlayerKind)
      control = dynamic_cast<vexoplay::FilePlayerControl *>(player.get());
  }
  explicit operator bool() const { return control != nullptr; }
};

// The seeks a host asks for run paused and play on afterwards.
template <typename Seek>
int PausedSeek(int port, Seek seek) {
  ActiveFile file(port);
  if (!file) return 0;
  // Pause(0) pauses and Pause(1) resumes, so the seek runs with frame steps held off, and playback
  // resumes afterwards even if the player was paused before or the seek returned 0.
  file.player->Pause(0);
  const int result = seek(*file.control);
  file.player->Pause(1);
  return result;
}

int StoreEndMessage(int port, PlayWindowHandle window, uint32_t message) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  // The file player posts its end notice only when endWindow is set, so a null window here turns
  // the notice off.
  p->endWindow = window;
  p->endMessage = message;
  return 1;
}

}  // namespace

extern "C" {

int Play_InitDDraw(intptr_t) { return 1; }

int Play_RealeseDDraw(void) {
  vexoplay::ShutDownLibrary();
  return 1;
}

int Play_OpenFile(int port, const char *path) {
  PlayPort *p = vexoplay::Port(port);
  if (!p || !path || !vexoplay::LibraryInitialised()) return 0;
  vexoplay::Sound().CreateOutput();
  // The port lock spans close and reopen, so no other locked export sees the port between the old
  // player closing and the new one being swapped in.
  plat::CsLock hold(p->lock);
  vexoplay::ClosePortPlayer(*p);
  std::shared_ptr<CPlayer> player = vexoplay::OpenFilePlayer(port, path);
  // On failure the old player is already closed, so the call leaves the port without the file it
  // had.
  if (!player) return 0;
  p->Swap(std::move(player));
  return 1;
}

int Play_CloseFile(int port) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  plat::CsLock hold(p->lock);
  vexoplay::ClosePortPlayer(*p);
  return 1;
}

int Play_Play(int port, PlayWindowHandle window) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  if (std::shared_ptr<CPlayer> player = p->Hold()) player->Play(window);
  return 1;
}

int Play_Stop(int port) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  plat::CsLock hold(p->lock);
  std::shared_ptr<CPlayer> player = p->Hold();
  if (player && player->Active()) player->Stop();
  return 1;
}

int Play_Pause(int port, int flag) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  plat::CsLock hold(p->lock);
  std::shared_ptr<CPlayer> player = p->Hold();
  if (player && player->Active()) player->Pause(flag);
  return 1;
}

int Play_Fast(int port) {
  ActiveFile file(port);
  if (!file) return 0;
  // Each call moves the speed step by one within plus or minus 64; a call at the bound changes
  // nothing yet returns 1.
  file.player->Fast();
  return 1;
}

int Play_Slow(int port) {
  ActiveFile file(port);
  if (!file) return 0;
  file.player->Slow();
  return 1;
}

int Play_OneByOne(int port) {
  ActiveFile file(port);
  return file ? file.control->OneByOne() : 0;
}

int Play_SetPlayPos(int port, uint32_t position) {
  std::shared_ptr<CPlayer> player = ActivePlayer(port);
  // Positions apply only to paced streams; file players and realtime streams return 0.
  if (!player || player->kind() != PLAY_STREAM_PACED) return 0;
  auto *stream = dynamic_cast<vexoplay::StreamPlayerControl *>(player.get());
  return stream ? stream->SetPlayPos(position) : 0;
}

uint32_t Play_GetPlayPos(int port) {
  std::shared_ptr<CPlayer> player = ActivePlayer(port);
  if (!player || player->kind() != PLAY_STREAM_PACED) return 0;
  auto *stream = dynamic_cast<vexoplay::StreamPlayerControl *>(player.get());
  return stream ? stream->GetPlayPos() : 0;
}

int Play_SetFileEndMsg(int port, PlayWindowHandle window, uint32_t message) {
  return StoreEndMessage(port, window, message);
}

int Play_SetVolume(int, uint32_t) {
  // The volume is the device's own: the output is only looked at.
  vexoplay::Sound().OutputExists();
  return 1;
}

int Play_StopSound(void) {
  // After this, Play_PlaySound must pick a port again before a file player's audio entries are
  // sent to the sound output.
  vexoplay::SoundPort() = -1;
  return 1;
}

int Play_PlaySound(int port) {
  if (!vexoplay::Port(port)) return 0;
  vexoplay::SoundPort() = port;
  return 1;
}

int Play_OpenStream(int port, intptr_t, intptr_t, uint32_t bufferSize) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  plat::CsLock hold(p->lock);
  // The mode stored by Play_SetStreamOpenMode chooses the player; any other mode returns 1 without
  // opening or closing anything.
  const int mode = p->openMode;
  if (!IsStreamKind(mode)) return 1;
  if (!vexoplay::LibraryInitialised()) return 0;
  vexoplay::Sound().CreateOutput();
  vexoplay::ClosePortPlayer(*p);
  std::shared_ptr<CPlayer> player = vexoplay::OpenStreamPlayer(port, mode, bufferSize);
  if (!player) return 0;
  p->Swap(std::move(player));
  return 1;
}

int Play_InputData(int port, const uint8_t *data, uint32_t length) {
  std::shared_ptr<CPlayer> player = ActivePlayer(port);
  // Only an active stream player takes data; zero length or null data returns 0 before reaching
  // it.
  if (!player || !IsStreamKind(player->kind()) || length == 0 || !data) return 0;
  return player->InputData(data, length);
}

int Play_CloseStream(int port) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  plat::CsLock hold(p->lock);
  std::shared_ptr<CPlayer> player = p->Hold();
  // A file player on the port is left running; only stream players are stopped.
  if (player && player->Active() && IsStreamKind(player->kind())) player->Stop();
  return 1;
}

int Play_GetCaps(void) { return 1; }

uint32_t Play_GetFileTime(int port) {
  ActiveFile file(port);
  return file ? file.control->FileTime() : 0;
}

int Play_SetPlayedTime(int port, uint32_t ms) {
  return PausedSeek(port, [ms](vexoplay::FilePlayerControl &c) { return c.SeekTime(ms); });
}

uint32_t Play_GetPlayedTime(int port) {
  ActiveFile file(port);
  return file ? file.control->PlayedTime() : 0;
}

uint32_t Play_GetPlayedFrames(int port) {
  ActiveFile file(port);
  return file ? file.control->PlayedFrames() : 0;
}

// Captures nothing and returns 1; Play_SetPicQuality is this same function under a second name.
int Play_CaptureImage(int, const char *) { return 1; }

uint32_t Play_GetFileTotalFrames(int port) {
  ActiveFile file(port);
  return file ? file.control->TotalFrames() : 0;
}

uint32_t Play_GetCurrentFrameRate(int port) {
  ActiveFile file(port);
  return file ? file.control->FrameRate() : 0;
}

int Play_SetCurrentFrameNum(int port, uint32_t index) {
  // The seek starts at the nearest key frame at or before index, decoding without drawing until it
  // is near the target.
  return PausedSeek(port, [index](vexoplay::FilePlayerControl &c) { return c.SeekFrame(index); });
}

int Play_OneByOneBack(int port, uint32_t count) {
  ActiveFile file(port);
  // A count larger than the current entry steps back to entry 0; with nothing to seek to, it
  // returns 0 and stays put.
  return file ? file.control->StepBack(count) : 0;
}

int Play_SetStreamOpenMode(int port, int mode) {
  PlayPort *p = vexoplay::Port(port);
  if (!p) return 0;
  // Only stored; it chooses the player at the next Play_OpenStream on this port.
  p->openMode = mode;
  return 1;
}

int Play_GetStreamOpenMode(int port) {
  PlayPort *p = vexoplay::Port(port);
  return p ? p->openMode.load() : 0;
}

int Play_GetPictureSize(int port, int *width, int *height) {
  PlayPort *p = vexoplay::Port(port);
  if (!p || !width || !height) return 0;
  std::shared_ptr<CPlayer> player = p->Hold();
  // Unlike most queries it needs no active player, so a stopped player still reports the last size
  // it met.
  return player ? player->GetPictureSize(width, height) : 0;
}

uint32_t Play_GetVolume(int) { return vexoplay::Sound().GetVolume(); }

// One function under two names, as hosts have always found it.
int Play_SetPicQuality(int port, const char *path) __attribute__((alias("Play_CaptureImage")));

int Play_BackFast(int, intptr_t, intptr_t) { return 1; }

int Play_GetLastError(int) { return 0; }

int Play_SetBackFastEndMsg(int port, PlayWindowHandle window, uint32_t message) {
  // This replaces any end message set by Play_SetFileEndMsg, yet the call returns 0.
  StoreEndMessage(port, window, message);
  return 0;
}

int Play_SetPlayPosEx(int port, float ratio) {
  // ratio is a share of the playable entries: with 1000 playable, 0.25 seeks to entry 250; ratios
  // below 0, at or above 1, or NaN return 0.
  return PausedSeek(port, [ratio](vexoplay::FilePlayerControl &c) { return c.SeekRatio(ratio); });
}

int Play_SetDecCallBack(int, PlayDecodeCallback callback) {
  // The port is ignored: one decode callback serves every port.
  vexoplay::SetDecodeCallback(callback);
  return 1;
}

int Play_SetDisplayCallBack(int, PlayDisplayCallback callback) {
  vexoplay::SetDisplayCallback(callback);
  return 1;
}

int Play_SetFileRefCallBack(int, PlayFileRefCallback callback, intptr_t user) {
  vexoplay::SetFileRefCallback(callback, user);
  return 1;
}

int Play_RefreshPlay(int port) {
  std::shared_ptr<CPlayer> player = ActivePlayer(port);
  return player ? player->Refresh() : 0;
}

int Play_GetSdkVersion(void) { return PLAY_SDK_VERSION; }

// Measures with a temporary player of its own, apart from any open port.
uint32_t Play_GetFileTimeEx(const char *path) { return path ? vexoplay::MeasureFile(path) : 0; }

int Play_SetSearchIndex(int port) {
  ActiveFile file(port);
  if (!file) return 0;
  // The file player's OnTick stays idle until ticks are enabled and it has been positioned.
  file.control->EnableTicks();
  return 1;
}

int Play_Set_Speed(int port, int step) {
  std::shared_ptr<CPlayer> player = ActivePlayer(port);
  if (!player) return 0;
  // Stream players keep their speed; the call returns their kind instead of 1.
  if (IsStreamKind(player->kind())) return player->kind();
  ActiveFile file(port);
  if (!file) return 0;
  file.control->SetSpeed(step);
  return 1;
}

int SetDisplayCard_Mode(int mode) {
  vexoplay::SetDisplayCardMode(vexoplay::Display(), mode);
  return 0;
}

}  // extern "C"
