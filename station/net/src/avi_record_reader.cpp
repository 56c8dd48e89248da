#include "station/net/avi_record_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "vexohw.h"

namespace station::net {
namespace {

// The frame header layout and codes of the capture library's public header.
constexpr uint32_t kFrameMagic = STREAM_FRAME_MAGIC;
constexpr uint8_t kFrameTypeKey = FRAME_TYPE_I;
constexpr uint8_t kFrameTypeAudio = FRAME_TYPE_AUDIO;
constexpr uint16_t kPcm8Marker = AUDIO_CODEC_PCM8;
constexpr size_t kPcm8BlockBytes = 360;

// Makes buffer hold at least need bytes (need never exceeds capacity). Its allocation at least
// doubles when it must grow, so frames that grow a little at a time reallocate seldom, but it
// never passes capacity.
uint8_t *Room(std::vector<uint8_t> &buffer, size_t need, size_t capacity) {
  if (buffer.size() < need) {
    if (buffer.capacity() < need) buffer.reserve(std::min(capacity, std::max(need, 2 * buffer.capacity())));
    buffer.resize(need);
  }
  return buffer.data();
}

}  // namespace

bool AviRecordReader::OpenReader(const std::string &path) {
  CloseReader();
  reader_.SetScanUnindexed(true);
  if (reader_.Open(path) != avi::OpenResult::kOk) return false;
  video_ = reader_.FindStream(avi::kStreamVideo);
  if (video_ < 0) {
    CloseReader();
    return false;
  }
  // The samples really there, not the lengths the headers claim (an unfinished file has none).
  videoFrames_ = static_cast<uint32_t>(std::min<size_t>(reader_.Stream(video_).samples.size(), UINT32_MAX));
  audio_ = reader_.FindStream(avi::kStreamAudio);
  audioSamples_ = audio_ >= 0 ? reader_.Stream(audio_).totalBytes : 0;
  ReadAudioBlockSize();
  return true;
}

void AviRecordReader::CloseReader() {
  reader_.Close();
  video_ = audio_ = -1;
  videoFrames_ = 0;
  audioSamples_ = 0;
  audioBlockSize_ = 0;
  pendingAudio_ = 0;
  audioSinceVideo_ = 0;
  nextVideo_ = 0;
  nextAudio_ = 0;
  lastSequence_ = -1;
}

void AviRecordReader::ReadAudioBlockSize() {
  audioBlockSize_ = 0;
  if (nextVideo_ >= videoFrames_ || !reader_.ReadSample(video_, nextVideo_, sample_) || sample_.size() < 26) return;
  const uint16_t aux = plat::GetLe16(sample_.data() + 24);
  audioBlockSize_ = aux == kPcm8Marker ? kPcm8BlockBytes : aux;
}

size_t AviRecordReader::ReadVideo(std::vector<uint8_t> &into, size_t capacity) {
  if (!reader_.ReadSample(video_, nextVideo_, sample_)) sample_.clear();
  ++nextVideo_;
  if (sample_.size() < kFrameHeaderSize) return 0;
  // The header's length is trusted only as far as the sample and the buffer reach.
  const size_t length = std::min<size_t>({plat::GetLe32(sample_.data() + 4), sample_.size(), capacity});
  std::memcpy(Room(into, length, capacity), sample_.data(), length);
  return length;
}

size_t AviRecordReader::ReadAudioPacket(std::vector<uint8_t> &into, size_t capacity) {
  if (capacity < kFrameHeaderSize) return 0;
  const size_t block = std::min(audioBlockSize_, capacity - kFrameHeaderSize);
  uint8_t *const buffer = Room(into, kFrameHeaderSize + block, capacity);
  const size_t got = reader_.ReadStreamBytes(audio_, nextAudio_ * audioBlockSize_, buffer + kFrameHeaderSize, block);
  ++nextAudio_;
  const uint32_t length = static_cast<uint32_t>(kFrameHeaderSize + got);
  std::memset(buffer, 0, kFrameHeaderSize);
  plat::PutLe32(buffer, kFrameMagic);
  plat::PutLe32(buffer + 4, length);
  buffer[8] = static_cast<uint8_t>((kRebuiltAudioCodec + length) & 0xFF);
  buffer[9] = kFrameTypeAudio;
  plat::PutLe32(buffer + 12, static_cast<uint32_t>(lastSequence_ + audioSinceVideo_));
  buffer[20] = 1;  // channels
  buffer[21] = 8;  // bits per sample
  plat::PutLe16(buffer + 22, 8000);
  plat::PutLe16(buffer + 24, kRebuiltAudioCodec);
  plat::PutLe16(buffer + 26, 2);  // audio
  return length;
}

bool AviRecordReader::ReadNextPacket(size_t &length, std::vector<uint8_t> &buffer, size_t capacity) {
  length = 0;
  if (!reader_.IsOpen()) return false;
  if (audioSamples_ == 0 || audioBlockSize_ == 0) {
    if (nextVideo_ >= videoFrames_) return false;
    length = ReadVideo(buffer, capacity);
    return true;
  }
  if (pendingAudio_ > 0) {
    ++audioSinceVideo_;
    length = ReadAudioPacket(buffer, capacity);
    --pendingAudio_;
    return true;
  }
  if (nextVideo_ >= videoFrames_) return false;
  length = ReadVideo(buffer, capacity);
  audioSinceVideo_ = 0;
  if (length < kFrameHeaderSize) return true;  // a skipped frame carries no sequence number
  const uint32_t sequence = plat::GetLe32(buffer.data() + 12);
  uint64_t gap = 0;
  if (lastSequence_ >= 0 && sequence > lastSequence_) gap = sequence - static_cast<uint64_t>(lastSequence_) - 1;
  // A gap is served only with the blocks the file holds: a sequence jump in a damaged file would
  // otherwise ask for billions of blocks.
  const uint64_t blocks = (audioSamples_ + audioBlockSize_ - 1) / audioBlockSize_;
  pendingAudio_ = std::min(gap, blocks - std::min(nextAudio_, blocks));
  lastSequence_ = sequence;
  return true;
}

uint32_t AviRecordReader::SeekKeyFrame(uint32_t index) {
  if (index == 0 || videoFrames_ == 0) return 0;
  index = std::min(index, videoFrames_ - 1);
  for (uint32_t i = index; i >= 1; --i)
    if (reader_.ReadSample(video_, i, sample_) && sample_.size() >= kFrameHeaderSize && sample_[9] == kFrameTypeKey)
      return i;
  return 0;
}

}  // namespace station::net
