/*
 * Opens AVI records through the suite's reader with scanning of unindexed files turned on, so a
 * file still being written opens with the samples it has so far. OpenReader then records the
 * stream lengths and the audio format. Video is read one sample per call through TakeVideoSample,
 * which keeps the sample in sample_ and always moves the video position on. Audio is read at a
 * byte offset worked out from the caller's block size. Close resets every field and each Open
 * calls it first, so nothing from an earlier file carries over.
 */
#include "avi_file.h"

#include <algorithm>
#include <cstring>

#include "frame_header.h"

namespace vexoplay {

CAviFile::~CAviFile() { Close(); }

int CAviFile::Open(const std::string &path) {
  Close();
  reader_.SetScanUnindexed(true);
  if (reader_.Open(path) != avi::OpenResult::kOk) {
    // After a failed open the reader is closed again, so the object is left just as Close leaves
    // it.
    reader_.Close();
    return 0;
  }
  return OpenReader();
}

int CAviFile::Open(std::unique_ptr<avi::Source> source) {
  Close();
  reader_.SetScanUnindexed(true);
  // A null source is turned away before the reader is handed anything.
  if (!source || reader_.Open(std::move(source)) != avi::OpenResult::kOk) {
    reader_.Close();
    return 0;
  }
  return OpenReader();
}

int CAviFile::OpenReader() {
  // Lengths are the samples the index (or the scan of an unfinished file) found, never the
  // headers' counts, so a position below a length always names a sample that is there.
  videoStream_ = reader_.FindStream(avi::kStreamVideo);
  if (videoStream_ >= 0)
    videoLength_ = static_cast<uint32_t>(reader_.Stream(static_cast<size_t>(videoStream_)).samples.size());
  audioStream_ = reader_.FindStream(avi::kStreamAudio);
  if (audioStream_ >= 0) {
    const avi::StreamInfo &info = reader_.Stream(static_cast<size_t>(audioStream_));
    avi::WaveFormat format;
    if (avi::ReadWaveFormat(info.format.data(), info.format.size(), format)) {
      audio_.channels = format.channels;
      audio_.samplesPerSec = format.samplesPerSec;
      audio_.avgBytesPerSec = format.avgBytesPerSec;
      audio_.blockAlign = format.blockAlign;
      audio_.bitsPerSample = format.bitsPerSample;
    }
    audio_.suggestedBufferSize = info.header.suggestedBufferSize;
    // Samples of 8-bit mono audio are bytes; other layouts count whole blocks.
    const uint64_t unit = std::max<uint32_t>(format.blockAlign, 1);
    // A blockAlign of 0 counts as 1, so the division can't be by zero. For example, 8000 bytes at
    // blockAlign 1 give 8000 samples. The result is capped at UINT32_MAX before it is narrowed.
    audioLength_ = static_cast<uint32_t>(std::min<uint64_t>(info.totalBytes / unit, UINT32_MAX));
  }
  videoPosition_ = 0;
  audioPosition_ = 0;
  return 1;
}

void CAviFile::Close() {
  reader_.Close();
  videoStream_ = audioStream_ = -1;
  videoLength_ = audioLength_ = 0;
  audio_ = {};
  videoPosition_ = audioPosition_ = 0;
  endFlag_ = 0;
  sample_.clear();
}

bool CAviFile::TakeVideoSample() {
  // The position advances whether or not there is a sample, so PastEnd sees a read past the end.
  const uint32_t position = videoPosition_;
  // The position stops at UINT32_MAX instead of wrapping to 0, which would make PastEnd false
  // again.
  if (videoPosition_ < UINT32_MAX) ++videoPosition_;
  if (videoStream_ < 0 || position >= videoLength_) return false;
  const bool read = reader_.ReadSample(static_cast<size_t>(videoStream_), position, sample_);
  if (!read) sample_.clear();
  return read;
}

size_t CAviFile::ReadHeader(std::span<uint8_t> buffer) {
  if (!TakeVideoSample()) return 0;
  const size_t take = std::min(buffer.size(), sample_.size());
  if (take) std::memcpy(buffer.data(), sample_.data(), take);
  // Any bytes past the copied part are zeroed, so a short sample never leaves old data from an
  // earlier header in the buffer.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(take), buffer.end(), uint8_t{0});
  return take;
}

size_t CAviFile::ReadVideoPayload(std::span<uint8_t> buffer, uint32_t magic) {
  if (!TakeVideoSample()) return 0;
  const size_t headerBytes = magic == kFrameMagic ? kFrameHeaderBytes : kLegacyFrameHeaderBytes;
  // A sample no larger than its header has no payload and returns 0, but the position has still
  // moved on.
  if (sample_.size() <= headerBytes) return 0;
  const size_t take = std::min(buffer.size(), sample_.size() - headerBytes);
  std::memcpy(buffer.data(), sample_.data() + headerBytes, take);
  return take;
}

size_t CAviFile::ReadAudioBlock(std::span<uint8_t> buffer) {
  if (audioStream_ < 0 || buffer.empty()) return 0;
  // The caller's buffer size is taken as the block size. With 160-byte buffers, position 3 reads
  // bytes 480 to 639. The offset is worked out in 64 bits so a large position can't overflow.
  const uint64_t position = static_cast<uint64_t>(buffer.size()) * audioPosition_;
  ++audioPosition_;
  return reader_.ReadStreamBytes(static_cast<size_t>(audioStream_), position, buffer.data(), buffer.size());
}

uint32_t CAviFile::DurationSeconds(const std::string &path) {
  CAviFile file;
  if (!file.Open(path) || file.videoStream_ < 0) return 0;
  const avi::StreamHeader &video = file.reader_.Stream(static_cast<size_t>(file.videoStream_)).header;
  // Frames per second use integer division. Rate 25 with scale 1 turns 1500 samples into 60
  // seconds, while rate 30000 with scale 1001 gives 29 frames a second.
  const uint32_t perSecond = video.scale ? video.rate / video.scale : 0;
  return perSecond ? file.videoLength_ / perSecond : 0;
}

}  // namespace vexoplay
