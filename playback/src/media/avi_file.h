// CAviFile: the reader of the station's AVI record files. Their video stream carries one whole
// frame per sample (frame header and MPEG-4 payload); their audio stream carries the audio
// blocks' payloads without headers (8 kHz mono 8-bit PCM). Reads go through the suite's AVI
// reader (common/avi), which checks every chunk and index length against the file; here every
// copy is further bounded by the sample it comes from and the caller's buffer.
//
// A file whose writer has not finished it (no index yet) opens with the samples written so far.
//
// Threads: one object is used by one thread at a time (each player owns its readers).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avi/avi_reader.h"

namespace vexoplay {

class CAviFile {
 public:
  CAviFile() = default;
  ~CAviFile();  // Close
  CAviFile(const CAviFile &) = delete;
  CAviFile &operator=(const CAviFile &) = delete;

  // Closes any open file and opens path (or the given bytes); 1, or 0 when it is not a readable
  // AVI. The first video and the first audio stream are taken; a file without audio opens with
  // audio length 0. Both positions := 0.
  int Open(const std::string &path);
  int Open(std::unique_ptr<avi::Source> source);
  void Close();
  bool IsOpen() const { return reader_.IsOpen(); }

  void SetVideoPosition(uint32_t sample) { videoPosition_ = sample; }
  void SetAudioPosition(uint32_t block) { audioPosition_ = block; }
  uint32_t VideoPosition() const { return videoPosition_; }
  uint32_t AudioPosition() const { return audioPosition_; }

  // The first buffer.size() bytes of the video sample at the video position (a shorter sample is
  // completed with zero bytes); the video position advances by 1, also past the end. Returns the
  // bytes taken from the sample, 0 when there is no such sample.
  size_t ReadHeader(std::span<uint8_t> buffer);
  // buffer.size() bytes of the video sample at the video position, starting after its frame
  // header (28 bytes for magic 400, otherwise 24); the video position advances by 1. Returns the
  // bytes copied: fewer than asked when the sample holds fewer (the rest of buffer is left as it
  // was).
  size_t ReadVideoPayload(std::span<uint8_t> buffer, uint32_t magic);
  // buffer.size() bytes of audio from byte buffer.size() x audio position on; the audio position
  // advances by 1. Returns the bytes read (fewer at the end of the stream).
  size_t ReadAudioBlock(std::span<uint8_t> buffer);

  uint32_t VideoLength() const { return videoLength_; }
  uint32_t AudioLength() const { return audioLength_; }
  uint32_t TotalSamples() const { return videoLength_ + audioLength_; }
  // 1 when the video position is beyond the video length.
  int PastEnd() const { return videoLength_ < videoPosition_ ? 1 : 0; }
  // End flag := (video position equals video length).
  void MarkEnd() { endFlag_ = videoPosition_ == videoLength_ ? 1 : 0; }
  int EndFlag() const { return endFlag_; }

  // The audio stream's properties (all 0 without audio).
  struct AudioProperties {
    uint32_t suggestedBufferSize = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
  };
  const AudioProperties &Audio() const { return audio_; }

  // Whole seconds of the file at path: its video frames divided by (rate / scale) in integer
  // arithmetic; 0 when it cannot be opened, has no video or rate / scale is 0.
  static uint32_t DurationSeconds(const std::string &path);

 private:
  int OpenReader();
  // The video sample at the video position into sample_, advancing the position; false when
  // there is none or it cannot be read.
  bool TakeVideoSample();

  avi::Reader reader_;
  int videoStream_ = -1;
  int audioStream_ = -1;
  uint32_t videoLength_ = 0;
  uint32_t audioLength_ = 0;
  AudioProperties audio_;
  uint32_t videoPosition_ = 0;
  uint32_t audioPosition_ = 0;
  int endFlag_ = 0;
  std::vector<uint8_t> sample_;  // the last video sample read
};

}  // namespace vexoplay
