#include "time_search.h"

#include <algorithm>
#include <cstdlib>

#include "record_file_kind.h"

namespace vexoplay {
namespace {

constexpr size_t kWindowBytes = 65536;
// The window search moves by the distance it still misses; two windows can send it back and
// forth for good, so it gives up after this many moves and keeps the last frame it found.
constexpr int kMaxWindowMoves = 64;

}  // namespace

CSearchFile::CSearchFile(uint32_t indexed, uint32_t key1, uint32_t key2)
    : indexed_(indexed), key1_(key1), key2_(key2) {}

int CSearchFile::OpenAndMeasure(const std::string &path, FrameIndex &index) {
  index_ = &index;
  kind_ = static_cast<int>(KindOfRecordFile(path));
  if (kind_ == static_cast<int>(RecordFileKind::kRawStream)) {
    raw_ = std::make_unique<CMediaFile>();
    if (!raw_->Open(path)) return 0;
    fileSize_ = raw_->Size();
  } else if (kind_ == static_cast<int>(RecordFileKind::kAvi)) {
    avi_ = std::make_unique<CAviFile>();
    if (!avi_->Open(path)) return 0;
    fileSize_ = avi_->VideoLength();
  } else {
    return 0;
  }
  window_.resize(kWindowBytes);
  predicted_ = 0;
  TakeAverages();
  FindLastFrame();
  return 1;
}

void CSearchFile::TakeAverages() {
  const uint32_t n = std::min(indexed_, kMaxIndexEntries);
  if (n == 0) return;
  const FrameIndexEntry &first = (*index_)[0], &last = (*index_)[n - 1];
  avgMsPerEntry_ = static_cast<int>((last.timestamp - first.timestamp) / n);
  avgBytesPerEntry_ = static_cast<int>((last.position - first.position) / n);
  uint32_t videos = 0, lastVideo = first.timestamp;
  for (uint32_t i = 0; i < n; ++i) {
    if ((*index_)[i].IsAudio()) continue;
    ++videos;
    lastVideo = (*index_)[i].timestamp;
  }
  if (videos > 0)
    avgMsPerVideo_ = static_cast<int>(std::abs(static_cast<int64_t>(lastVideo) - first.timestamp) / videos);
}

size_t CSearchFile::ReadRaw(uint64_t offset, size_t count) {
  if (raw_->Seek(static_cast<int64_t>(offset), kSeekSet) < 0) return 0;
  return raw_->Read(std::span<uint8_t>(window_.data(), std::min(count, window_.size())));
}

bool CSearchFile::LastRawHeader(FrameHeader &last) {
  uint64_t end = fileSize_;
  while (end > 0) {
    const uint64_t start = end > kWindowBytes ? end - kWindowBytes : 0;
    const size_t got = ReadRaw(start, static_cast<size_t>(end - start));
    if (got == 0) return false;
    for (size_t p = got >= kLegacyFrameHeaderBytes ? got - kLegacyFrameHeaderBytes + 1 : 0; p-- > 0;)
      if (ParseFrameHeader(std::span<const uint8_t>(window_.data() + p, got - p), last)) return true;
    end = start;
  }
  return false;
}

void CSearchFile::FindLastFrame() {
  FrameHeader last;
  if (raw_) {
    if (!LastRawHeader(last)) return;
  } else {
    if (fileSize_ == 0) return;
    uint8_t bytes[kFrameHeaderBytes];
    avi_->SetVideoPosition(static_cast<uint32_t>(fileSize_ - 1));
    if (!ParseFrameHeader(std::span<const uint8_t>(bytes, avi_->ReadHeader(bytes)), last)) return;
  }
  predicted_ = EntryOf(last);
  // An AVI's index gets an entry for each video sample and each audio block the file holds. A
  // record made without sound leaves the sequence numbers of the blocks it did not keep unused:
  // counted from the numbers alone it would seem to hold far more entries than it has, and a seek
  // by a share of that count would land far past its time.
  if (avi_) predicted_ = static_cast<uint32_t>(
                std::min<uint64_t>(predicted_, uint64_t{avi_->VideoLength()} + avi_->AudioLength()));
  if (predicted_ == 0 || predicted_ > kMaxIndexEntries) predicted_ = 1;
  // The last frame's place in the index, for the duration; it stays marked empty so playback
  // does not take it for an indexed frame, and an entry already indexed is left as it is.
  FrameIndexEntry &e = (*index_)[predicted_ - 1];
  if (!e.Empty()) return;
  e.timestamp = last.timestamp;
  e.frameType = last.frameType;
  e.length = last.length;
  e.frameCheck = last.frameCheck;
  e.width = last.width;
  e.height = last.height;
  e.frameSeq = last.frameSeq;
}

int CSearchFile::ScanWindow(uint64_t windowStart, size_t bytes, uint64_t &foundPosition) {
  bool any = false;
  int firstD = 0, d = 0;
  size_t p = 0;
  while (bytes - p >= kLegacyFrameHeaderBytes) {
    FrameHeader h;
    if (!ParseFrameHeader(std::span<const uint8_t>(window_.data() + p, bytes - p), h)) {
      ++p;
      continue;
    }
    foundEntry_ = EntryOf(h);
    foundPosition = windowStart + p;
    foundOffset_ = static_cast<uint32_t>(foundPosition);
    d = static_cast<int>(static_cast<int64_t>(h.timestamp) - target_);
    if (!any) {
      any = true;
      firstD = d;
    } else {
      if (firstD > 0 || (firstD < 0 && d >= 0)) return d;
      if (std::abs(d) <= avgMsPerEntry_ || d > 50 * avgMsPerEntry_) return d;
    }
    if (h.length > bytes - p || bytes - p - h.length < kLegacyFrameHeaderBytes) {
      foundPosition = windowStart + p + h.length;
      return d;
    }
    p += h.length;
  }
  if (!any) {
    foundEntry_ = 0;
    foundOffset_ = 0;
    return 0;
  }
  return d;
}

void CSearchFile::FindPosition(uint32_t t) {
  const uint32_t first = (*index_)[0].timestamp;
  const uint32_t k1 = key1_ - first, k2 = key2_ - first;
  const bool search = t > k1 && (key2_ == 0 || t >= k2) && t != 0 && indexed_ > 0 && avgMsPerEntry_ != 0 &&
                      raw_ && fileSize_ > 0;
  foundEntry_ = 0;
  foundOffset_ = 0;
  if (search) {
    target_ = first + t;
    const uint64_t estimatedEntry = t / static_cast<uint32_t>(avgMsPerEntry_);
    const uint64_t estimate =
        std::min<uint64_t>(static_cast<uint64_t>(std::max(avgBytesPerEntry_, 0)) * estimatedEntry, fileSize_);
    const uint64_t win = std::min<uint64_t>(kWindowBytes, fileSize_);
    uint64_t start;
    if (estimate > 0 && estimate + win <= fileSize_)
      start = estimate > win / 2 ? estimate - win / 2 : 0;
    else if (estimate <= win / 2 || estimate + win / 2 <= fileSize_)
      start = 0;
    else
      start = fileSize_ - win;
    int previous = 0;
    for (int moves = 0; moves <= kMaxWindowMoves; ++moves) {
      const size_t got = ReadRaw(start, static_cast<size_t>(win));
      if (got == 0) break;
      uint64_t foundPosition = start;
      int d = ScanWindow(start, got, foundPosition);
      if (d == previous) d -= 1;
      previous = d;
      if (avgMsPerVideo_ == 0 || std::abs(static_cast<int64_t>(d)) <= 2 * static_cast<int64_t>(avgMsPerVideo_)) break;
      const uint64_t move = static_cast<uint64_t>((3 * std::abs(static_cast<int64_t>(d)) / 4) / avgMsPerVideo_) *
                            static_cast<uint64_t>(std::max(avgBytesPerEntry_, 0));
      if (d < 0) {
        start = std::max(start, foundPosition) + move;
      } else {
        const uint64_t from = std::min(start, foundPosition);
        start = from > move ? from - move : 0;
      }
    }
  }
  ScanForKeyFrame();
}

void CSearchFile::ScanForKeyFrame() {
  uint64_t at = foundOffset_;
  const uint64_t end = fileSize_;
  while (at < end) {
    FrameHeader h;
    bool valid;
    if (raw_) {
      valid = ParseFrameHeader(std::span<const uint8_t>(window_.data(), ReadRaw(at, kFrameHeaderBytes)), h);
    } else {
      uint8_t bytes[kFrameHeaderBytes];
      avi_->SetVideoPosition(static_cast<uint32_t>(at));
      valid = ParseFrameHeader(std::span<const uint8_t>(bytes, avi_->ReadHeader(bytes)), h);
    }
    if (valid && h.frameType == kFrameTypeI) {
      keyFrameEntry_ = EntryOf(h);
      if (foundEntry_ == 0) {
        foundOffset_ = 0;
      } else {
        // The player restarts its index at this key frame: its entry number must be the key
        // frame's, or every entry from there on would be numbered as the frame the window
        // search met before it.
        foundOffset_ = static_cast<uint32_t>(at);
        foundEntry_ = keyFrameEntry_;
      }
      return;
    }
    at += raw_ && valid ? h.length : 1;
  }
}

}  // namespace vexoplay
