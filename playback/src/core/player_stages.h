// What the exports reach in the stages built on the player base: the file player, the stream
// player and file measuring.
#pragma once

#include <cstdint>
#include <memory>

#include "player.h"

namespace vexoplay {

// Operations only a file player has (kind 1).
class FilePlayerControl {
 public:
  virtual ~FilePlayerControl() = default;
  virtual uint32_t FileTime() = 0;
  virtual uint32_t PlayedTime() = 0;
  virtual uint32_t PlayedFrames() = 0;
  virtual uint32_t TotalFrames() = 0;
  virtual uint32_t FrameRate() = 0;
  virtual int SeekTime(uint32_t ms) = 0;
  virtual int SeekFrame(uint32_t index) = 0;
  virtual int SeekRatio(float ratio) = 0;
  virtual int OneByOne() = 0;
  virtual int StepBack(uint32_t count) = 0;
  virtual void SetSpeed(int step) = 0;
  virtual void EnableTicks() = 0;
};

// Operations only a paced stream player has (kind 3).
class StreamPlayerControl {
 public:
  virtual ~StreamPlayerControl() = default;
  virtual int SetPlayPos(uint32_t position) = 0;
  virtual uint32_t GetPlayPos() = 0;
};

// A file player of port with path opened; null when it cannot be made or the open fails.
std::shared_ptr<CPlayer> OpenFilePlayer(int port, const char *path);
// A stream player of kind (2 or 3) with its input buffer of bufferSize bytes opened; null on
// failure.
std::shared_ptr<CPlayer> OpenStreamPlayer(int port, int kind, uint32_t bufferSize);
// The file's duration measured by a temporary player (seconds for ".avi", else milliseconds);
// 0 when nothing could be measured.
uint32_t MeasureFile(const char *path);

}  // namespace vexoplay
