// The file player's index of a record file: one entry per video frame or audio block, in a table
// of fixed size made once per player, so indexing never allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "frame_header.h"

namespace vexoplay {

inline constexpr uint32_t kMaxIndexEntries = 120000;

struct FrameIndexEntry {
  uint32_t position = 0;  // raw stream: payload offset; AVI: video sample or audio block number
  int32_t marker = -1;    // -1 while empty, else the entry's own number
  uint32_t timestamp = 0;
  uint32_t magic = 0;
  uint32_t frameSeq = 0;
  uint32_t length = 0;  // whole frame; AVI audio: the stream's suggested buffer size
  uint8_t frameType = 255;
  uint8_t frameCheck = 0;
  uint16_t width = 0;   // audio: channels (low byte), bits per sample (high byte)
  uint16_t height = 0;  // audio: sample rate
  uint16_t aux = 0;     // audio: codec
  uint16_t kind = 0;

  bool Empty() const { return marker == -1; }
  bool IsAudio() const { return frameType == kFrameTypeAudio; }
  // The entry's fields from a frame header; the position and marker are the caller's.
  void TakeHeader(const FrameHeader &h);
};

class FrameIndex {
 public:
  FrameIndex() : entries_(kMaxIndexEntries) {}
  FrameIndexEntry &operator[](uint32_t i) { return entries_[i]; }
  const FrameIndexEntry &operator[](uint32_t i) const { return entries_[i]; }
  // Every entry empty again.
  void Reset();

 private:
  std::vector<FrameIndexEntry> entries_;
};

}  // namespace vexoplay
