// Reads a record file as the playback server streams it: each video sample is a whole frame as
// the capture library delivered it (28-byte frame header and payload); the audio blocks captured
// between two video frames (they took the sequence numbers in the gap) are rebuilt, each with a
// fresh frame header, right after the later of the two frames.
//
// Every size read from the file (sample sizes, the length in a frame header, the audio block size
// and the number of blocks a sequence gap asks for) is clamped to the caller's buffer and to what
// the file holds. A file its writer has not finished is read up to its last whole chunk.
//
// Threads: one object is used by one thread at a time (a playback connection's own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avi/avi_reader.h"

namespace station::net {

inline constexpr size_t kFrameHeaderSize = 28;
// Codec value the rebuilt audio headers carry.
inline constexpr uint16_t kRebuiltAudioCodec = 49;

class AviRecordReader {
 public:
  // True when path is a readable AVI file with a video stream.
  bool OpenReader(const std::string &path);
  void CloseReader();
  bool IsOpen() const { return reader_.IsOpen(); }

  uint32_t VideoFrames() const { return videoFrames_; }
  uint64_t AudioSamples() const { return audioSamples_; }
  size_t AudioBlockSize() const { return audioBlockSize_; }
  void SetNextVideoIndex(uint32_t index) { nextVideo_ = index; }

  // The next frame into buffer and its length; false at the end. An empty video sample (a
  // skipped frame) gives length 0. The buffer grows to hold the frame, up to capacity (a longer
  // frame is cut there), and never shrinks: it holds what the largest frame so far needed, not
  // capacity bytes from the start.
  bool ReadNextPacket(size_t &length, std::vector<uint8_t> &buffer, size_t capacity);
  // The index of the key frame at or before index (0 when none down to 1). An index beyond the
  // last frame counts from the last frame.
  uint32_t SeekKeyFrame(uint32_t index);

 private:
  // The video frame at nextVideo_ into buffer; its length from its header, clamped.
  size_t ReadVideo(std::vector<uint8_t> &buffer, size_t capacity);
  size_t ReadAudioPacket(std::vector<uint8_t> &buffer, size_t capacity);
  void ReadAudioBlockSize();

  avi::Reader reader_;
  std::vector<uint8_t> sample_;
  int video_ = -1;
  int audio_ = -1;
  uint32_t videoFrames_ = 0;
  uint64_t audioSamples_ = 0;
  size_t audioBlockSize_ = 0;
  uint64_t pendingAudio_ = 0;
  uint32_t audioSinceVideo_ = 0;
  uint32_t nextVideo_ = 0;
  uint64_t nextAudio_ = 0;
  int64_t lastSequence_ = -1;
};

}  // namespace station::net
