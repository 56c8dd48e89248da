// CPlayer: the base of the two players (file player, stream player). It owns the player thread
// with its stop and frame events, the player lock, the state, and the work, picture and audio
// buffers; the concrete player supplies the operations.
//
// Threads: the host threads reach a player through the port table (ports.h), the port timer calls
// OnTick under the port lock whenever it visits the ports (at the tick the player last asked for,
// or sooner for another port), and the player thread calls Step once per frame event. Lifetime: a player belongs to its port slot; it is closed (its thread ended) under the
// port lock before the slot lets it go, so the tick never sees a half-deleted player.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/sync.h"
#include "platform/window_handles.h"
#include "player_renderers.h"

namespace vexoplay {

enum PlayerState : int { kStopped = 0, kPaused = 1, kPlaying = 2 };

inline constexpr int kFilePlayerKind = 1;
// What OnTick returns when the player needs no visit until a command or another port brings one.
inline constexpr uint32_t kNoTick = UINT32_MAX;
inline constexpr uint32_t kAudioBufferSize = 10240;

class CPlayer {
 public:
  explicit CPlayer(int port);
  virtual ~CPlayer();
  CPlayer(const CPlayer &) = delete;
  CPlayer &operator=(const CPlayer &) = delete;

  // ---- What each player supplies ------------------------------------------------------------------
  // Port timer thread, under the port lock: decide whether the player thread has work (signal
  // the frame event) and say in how many milliseconds (at least 1) the player needs the next
  // visit, or kNoTick when none until a command moves it. now: the visit's tick. Must not wait.
  virtual uint32_t OnTick(uint32_t now) = 0;
  // Full reset: ends the thread, frees what the open took. Host thread; idempotent.
  virtual void Close() = 0;
  // One step of work, on the player thread.
  virtual void Step() = 0;
  virtual int Play(plat::WindowHandle window) = 0;
  virtual int GetState() { return state_; }
  virtual void Pause(int flag) = 0;
  virtual void Stop() = 0;
  virtual void Fast() = 0;
  virtual void Slow() = 0;
  virtual int InputData(const uint8_t *data, uint32_t length) = 0;
  virtual int GetPictureSize(int *width, int *height) = 0;
  virtual int Refresh() = 0;

  int kind() const { return kind_; }
  int port() const { return port_; }
  bool Active() { return GetState() != kStopped; }

  // Starts the player thread. False, with nothing left behind, when one runs already or none can
  // be made.
  bool StartThread();
  // Ends the player thread and waits for its current step; clears both events. Never from the
  // player thread itself.
  void StopThread();
  // Asks the player thread for one step; steps asked for while one runs merge into one.
  void SignalFrame();
  bool ThreadRunning() const { return thread_.Joinable(); }
  // A step is asked for and not yet taken by the thread.
  bool FramePending() const { return frameEvent_.IsSignalled(); }

 protected:
  // Shows one decoded picture (YUY2, width x height x 2 bytes): first the host's decode callback
  // gets it, then the player's renderers draw it into the player's window. The result of the
  // draw (1 drawn or skipped, 0 failed). Called on the player thread (Step) or the host's
  // (Refresh) while it holds the player lock.
  int DeliverPicture(const uint8_t *picture, int width, int height);
  // Draws a picture into the player's window only (a picture decoded but not to be handed over
  // again, as Refresh draws the last one). Same threads, lock and result as DeliverPicture.
  int DrawPicture(const uint8_t *picture, int width, int height);
  // Writes one audio block of this player to the library's audio output, switching the output to
  // the block's format first; only the sound port's blocks are written. 1 when written (or
  // dropped by a full queue), 0 when this is not the sound port or the output refused it.
  int DeliverSound(const uint8_t *data, size_t length, int channels, int samplesPerSecond, int bits);

  int kind_ = 0;
  plat::WindowHandle window_ = nullptr;
  plat::CriticalSection lock_;  // the player lock: positions and buffers
  int opened_ = 0;
  std::atomic<int> state_{kStopped};  // read without the player lock by the exports and the tick
  std::vector<uint8_t> work_;     // file player: next frame's payload; stream player: input ring
  std::vector<uint8_t> picture_;  // the last decoded picture; empty until the first
  std::vector<uint8_t> audio_;    // decoded audio samples, kAudioBufferSize bytes
  int port_;
  int ticksEnabled_ = 0;
  PlayerRenderers renderers_;  // over the library's display settings and shared surface

 private:
  void ThreadBody();

  plat::Thread thread_;
  // Both auto-reset. They live as long as the player, so a tick that signals one while the thread
  // starts or stops never touches a freed event; StopThread clears what is left signalled.
  plat::Event stopEvent_;
  plat::Event frameEvent_;
};

}  // namespace vexoplay
