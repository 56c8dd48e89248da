// CStreamPlayer: plays a live frame stream a host pushes into a port (Play_InputData). The bytes
// go into the player's input ring (StreamRing); the player thread parses one frame per port-timer
// tick, waits for a key frame, decodes the video into the port's picture, hands it to the decode
// callback and draws it, and plays the audio when the port is the sound port. Kind 2 shows each
// frame as soon as it is whole; kind 3 paces the frames by their timestamps on the process clock
// and counts the bytes parsed (Play_GetPlayPos).
//
// Threads: InputData on the host's thread and Step on the player thread, both under the player
// lock (a host's piece waits for at most one frame's decode); the port timer only signals. Open,
// play, pause, stop and close come from the exports under the port lock.
#pragma once

#include <cstdint>
#include <span>

#include "adpcm_decoder.h"
#include "frame_header.h"
#include "player.h"
#include "player_stages.h"
#include "stream_ring.h"
#include "xvid_decoder.h"

namespace vexoplay {

inline constexpr uint32_t kMinStreamBuffer = 10240;
inline constexpr uint32_t kStreamRingSize = 4194304;
// The largest picture side a frame header may give (MPEG-4 pictures of the suite are far smaller).
inline constexpr int kMaxPictureSide = 4096;

class CStreamPlayer : public CPlayer, public StreamPlayerControl {
 public:
  CStreamPlayer(int port, int kind);
  ~CStreamPlayer() override;

  // Allocates the ring (at least 4 MB), resets the video decoder and starts the player thread.
  int OpenStream(uint32_t size);

  uint32_t OnTick(uint32_t now) override;
  void Close() override;
  void Step() override;
  int Play(plat::WindowHandle window) override;
  void Pause(int flag) override;
  void Stop() override;
  void Fast() override {}
  void Slow() override {}
  int InputData(const uint8_t *data, uint32_t length) override;
  int GetPictureSize(int *, int *) override { return 0; }
  int Refresh() override;

  int SetPlayPos(uint32_t position) override;
  uint32_t GetPlayPos() override;

 private:
  // Under the player lock: false when a paced frame is not due yet.
  bool DeliverFrame(const FrameHeader &header, std::span<const uint8_t> frame);
  void DecodeFrame(const FrameHeader &header, std::span<const uint8_t> frame);
  void DecodeVideo(const FrameHeader &header, std::span<const uint8_t> payload);
  void PlayAudio(const FrameHeader &header, std::span<const uint8_t> payload);
  // Clears the positions and makes the player wait for a key frame, re-based on the clock.
  void Restart();

  int lastWidth_ = 0;
  int lastHeight_ = 0;
  uint32_t baseTimestamp_ = 0;
  uint32_t baseTime_ = 0;
  int waitingForKey_ = 1;
  int rebase_ = 1;
  int paused_ = 0;
  StreamRing ring_;  // the input ring (in place of the base's work buffer)
  StreamRing::Deliver deliver_;
  CXvidDecoder video_;
  CAdpcmDecoder audioDecoder_;
};

}  // namespace vexoplay
