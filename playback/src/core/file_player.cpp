#include "file_player.h"

#include <algorithm>
#include <limits>

#include "debug_log.h"
#include "platform/clock.h"
#include "record_file_kind.h"
#include "time_search.h"

namespace vexoplay {
namespace {

constexpr size_t kWorkBufferBytes = 4194304;
constexpr size_t kPictureBufferBytes = 1920 * 1080 * 2 + 255;
constexpr uint32_t kPassLimit = 500;
constexpr int kTemporaryPlayerPort = 129;

}  // namespace

CLocalPlayer::CLocalPlayer(int port) : CPlayer(port) {
  kind_ = kFilePlayerKind;
  work_.resize(kWorkBufferBytes);
}

CLocalPlayer::~CLocalPlayer() { Close(); }

void CLocalPlayer::ResetCounters() {
  speedStep_ = 0;
  lastWidth_ = lastHeight_ = 0;
  playable_ = 0;
  entries_ = 0;
  readPosition_ = 0;
  videoEntries_ = 0;
  currentIndex_ = 0;
  seekBaseIndex_ = 0;
  firstKeyTimestamp_ = 0;
  positioned_ = 0;
}

void CLocalPlayer::StopIndexThread() {
  if (!indexThread_.Joinable()) return;
  indexStop_.Set();
  indexThread_.Join();
  indexStop_.Reset();
  indexEvent_.Reset();
}

void CLocalPlayer::Close() {
  if (!opened_ && state_ == kStopped) return;
  opened_ = 0;
  state_ = kStopped;
  StopIndexThread();
  StopThread();
  plat::CsLock hold(indexLock_);
  ResetCounters();
  playRaw_.reset();
  indexRaw_.reset();
  playAvi_.reset();
  indexAvi_.reset();
  ticksEnabled_ = 0;
  index_.Reset();
}

int CLocalPlayer::Open(const char *path) {
  Close();
  plat::CsLock hold(indexLock_);
  ResetCounters();
  indexDone_ = 0;
  ticksEnabled_ = 0;
  endPosted_ = 0;
  fileKind_ = static_cast<int>(KindOfRecordFile(path));
  if (fileKind_ == static_cast<int>(RecordFileKind::kRawStream)) {
    playRaw_ = std::make_unique<CMediaFile>();
    uint8_t first[kFrameHeaderBytes];
    const bool opened = playRaw_->Open(path) != 0;
    const size_t got = opened ? playRaw_->Read(first) : 0;
    const size_t magicBytes = FrameHeaderBytesOfMagic(std::span<const uint8_t>(first, got));
    if (!opened || got == 0 || magicBytes == 0) {
      playRaw_.reset();
      playAvi_.reset();
      return 0;
    }
    playRaw_->Seek(0, kSeekSet);
    indexRaw_ = std::make_unique<CMediaFile>();
    path_ = path;
    indexRaw_->Open(path);
  } else if (fileKind_ == static_cast<int>(RecordFileKind::kAvi)) {
    playAvi_ = std::make_unique<CAviFile>();
    if (!playAvi_->Open(path)) {
      playAvi_.reset();
      return 0;
    }
    path_ = path;
    indexAvi_ = std::make_unique<CAviFile>();
    indexAvi_->Open(path);
  } else {
    return 0;
  }
  IndexUntilKeyFrames(1);
  KeyFrameStats();
  if (!indexThread_.Start("vexoplay-index", [this] {
        for (;;) {
          if (plat::WaitForAny({&indexStop_, &indexEvent_}) != 1) return;
          IndexPass(kPassLimit);
        }
      }))
    PlayerLog("The indexing thread of port %d could not start", port_);
  opened_ = 1;
  return 1;
}

// ---- Indexing -----------------------------------------------------------------------------------

CLocalPlayer::Added CLocalPlayer::IndexRawFrame(uint32_t &keyFrames) {
  if (indexRaw_->Size() <= readPosition_) return Added::kEnd;
  uint8_t bytes[kFrameHeaderBytes];
  indexRaw_->Seek(readPosition_, kSeekSet);
  const size_t got = indexRaw_->Read(bytes);
  if (got < kFrameHeaderBytes) return Added::kEnd;
  FrameHeader h;
  if (!ParseFrameHeader(bytes, h)) return Added::kNotHeader;
  // Offsets are 32-bit: a frame reaching past 4 GB ends the index as a full table does.
  const uint64_t next = static_cast<uint64_t>(readPosition_) + h.length;
  if (entries_ >= kMaxIndexEntries || next > std::numeric_limits<uint32_t>::max()) {
    readPosition_ = static_cast<uint32_t>(std::min<uint64_t>(next, std::numeric_limits<uint32_t>::max()));
    return Added::kFull;
  }
  const uint32_t n = entries_;
  FrameIndexEntry &e = index_[n];
  e.TakeHeader(h);
  e.position = readPosition_ + static_cast<uint32_t>(h.HeaderBytes());
  e.marker = static_cast<int32_t>(n);
  if (!e.IsAudio()) {
    if (h.frameType == kFrameTypeI) ++keyFrames;
    ++videoEntries_;
    lastWidth_ = h.width;
    lastHeight_ = h.height;
  }
  readPosition_ = static_cast<uint32_t>(next);
  entries_ = n + 1;
  return Added::kEntry;
}

void CLocalPlayer::MarkIndexDone() {
  if (indexDone_.exchange(1) == 0) PlayerLog("Port %d: file index complete, %u entries", port_, entries_.load());
}

void CLocalPlayer::RawEndReached(bool onlyRaise) {
  indexRaw_->RefreshSize();
  if (!onlyRaise || playable_ < entries_) playable_ = entries_.load();
  MarkIndexDone();
}

void CLocalPlayer::RawPass(const RawPassRule &rule) {
  plat::CsLock hold(indexLock_);
  uint32_t added = 0, keyFrames = 0;
  while ((rule.byKeyFrames ? keyFrames : added) < rule.limit) {
    if ((rule.background && state_ == kStopped) || !indexRaw_) return;
    if (indexRaw_->Unchanged()) {
      indexRaw_->RefreshSize();
      return;
    }
    if (indexRaw_->Size() <= readPosition_) {
      RawEndReached(rule.raisePlayableOnly);
      return;
    }
    const Added result = IndexRawFrame(keyFrames);
    if (result == Added::kEntry) {
      ++added;
      if (rule.playableEachEntry) playable_ = playable_ + 1;
    } else if (result == Added::kNotHeader) {
      ++readPosition_;  // the background passes resynchronise byte by byte
      if (!rule.background) return;
    } else {
      return;
    }
  }
}

void CLocalPlayer::IndexUntilKeyFrames(uint32_t n) {
  if (indexRaw_) return RawPass({.limit = n, .byKeyFrames = true, .playableEachEntry = true});
  plat::CsLock hold(indexLock_);
  uint32_t keyFrames = 0;
  if (indexAvi_) {
    while (keyFrames < n && readPosition_ < indexAvi_->VideoLength()) {
      uint8_t bytes[kFrameHeaderBytes];
      indexAvi_->SetVideoPosition(readPosition_);
      FrameHeader h;
      if (entries_ >= kMaxIndexEntries ||
          !ParseFrameHeader(std::span<const uint8_t>(bytes, indexAvi_->ReadHeader(bytes)), h)) {
        ++readPosition_;
        return;
      }
      const uint32_t e = entries_;
      index_[e].TakeHeader(h);
      index_[e].position = readPosition_;
      index_[e].marker = static_cast<int32_t>(e);
      if (!index_[e].IsAudio()) {
        if (h.frameType == kFrameTypeI) ++keyFrames;
        ++videoEntries_;
        lastWidth_ = h.width;
        lastHeight_ = h.height;
      }
      ++readPosition_;
      entries_ = e + 1;
      playable_ = playable_ + 1;
    }
  }
}

void CLocalPlayer::RepositionPass(uint32_t n) {
  RawPass({.limit = n, .byKeyFrames = true, .background = true, .raisePlayableOnly = true});
}

void CLocalPlayer::IndexPass(uint32_t limit) {
  if (fileKind_ == static_cast<int>(RecordFileKind::kAvi)) return IndexAviPass(limit);
  RawPass({.limit = limit, .background = true});
}

void CLocalPlayer::AppendAviAudio(const FrameIndexEntry &from, uint32_t timestamp, uint32_t frameSeq) {
  const CAviFile::AudioProperties &a = indexAvi_->Audio();
  const uint32_t n = entries_;
  FrameIndexEntry &e = index_[n];
  e = from;
  e.position = indexAvi_->AudioPosition();
  e.marker = static_cast<int32_t>(n);
  e.timestamp = timestamp;
  e.frameSeq = frameSeq;
  e.length = a.suggestedBufferSize;
  e.frameType = kFrameTypeAudio;
  e.width = static_cast<uint16_t>((a.channels & 0xFF) | ((a.bitsPerSample & 0xFF) << 8));
  e.height = static_cast<uint16_t>(a.samplesPerSec);
  e.aux = kAudioCodecPcm8;
  e.kind = 2;
  indexAvi_->SetAudioPosition(indexAvi_->AudioPosition() + 1);
  entries_ = n + 1;
}

void CLocalPlayer::IndexAviPass(uint32_t limit) {
  plat::CsLock hold(indexLock_);
  uint32_t added = 0;
  while (added < limit) {
    if (state_ == kStopped || !indexAvi_ || indexAvi_->EndFlag()) return;
    if (indexAvi_->PastEnd()) {
      indexAvi_->MarkEnd();
      return;
    }
    if (readPosition_ >= indexAvi_->VideoLength()) {
      indexAvi_->MarkEnd();
      // Audio blocks left after the last video frame, up to the count the time search predicted.
      if (entries_ < playable_ && entries_ > 0) {
        const uint32_t room = playable_ - entries_;
        for (uint32_t i = 0; i < room && indexAvi_->AudioPosition() < indexAvi_->AudioLength() &&
                             entries_ < kMaxIndexEntries;
             ++i) {
          const FrameIndexEntry previous = index_[entries_ - 1];
          AppendAviAudio(previous, previous.timestamp, previous.frameSeq);
        }
      }
      playable_ = entries_.load();
      MarkIndexDone();
      return;
    }
    uint8_t bytes[kFrameHeaderBytes];
    indexAvi_->SetVideoPosition(readPosition_);
    FrameHeader h;
    if (!ParseFrameHeader(std::span<const uint8_t>(bytes, indexAvi_->ReadHeader(bytes)), h)) {
      ++readPosition_;
      continue;
    }
    if (entries_ >= kMaxIndexEntries) {
      ++readPosition_;
      return;
    }
    // Audio blocks between video frames: every sequence number skipped is one block.
    if (entries_ > 0) {
      FrameIndexEntry shape;
      shape.TakeHeader(h);
      shape.magic = h.magic;
      for (uint32_t seq = index_[entries_ - 1].frameSeq + 1;
           seq != h.frameSeq && indexAvi_->AudioPosition() < indexAvi_->AudioLength() &&
           entries_ < kMaxIndexEntries;
           ++seq)
        AppendAviAudio(shape, h.timestamp, seq);
      if (entries_ >= kMaxIndexEntries) return;
    }
    const uint32_t n = entries_;
    index_[n].TakeHeader(h);
    index_[n].position = readPosition_;
    index_[n].marker = static_cast<int32_t>(n);
    if (!index_[n].IsAudio()) {
      lastWidth_ = h.width;
      lastHeight_ = h.height;
      ++videoEntries_;
    }
    ++readPosition_;
    entries_ = n + 1;
    ++added;
  }
}

uint32_t CLocalPlayer::KeyFrameStats() {
  plat::CsLock hold(indexLock_);
  const uint32_t n = std::min(playable_.load(), kMaxIndexEntries);
  firstKeyTimestamp_ = 0;
  uint32_t i = 0;
  for (; i < n; ++i)
    if (index_[i].frameType == kFrameTypeI) {
      firstKeyTimestamp_ = index_[i].timestamp;
      break;
    }
  for (++i; i < n; ++i)
    if (index_[i].frameType == kFrameTypeI) {
      secondKeyTimestamp_ = index_[i].timestamp;
      break;
    }
  if (n <= 1) return 0;
  const uint32_t interval = (index_[n - 1].timestamp - index_[0].timestamp) / n;
  if (interval == 0) return 0;
  averageInterval_ = interval;
  return interval;
}

// ---- Time search --------------------------------------------------------------------------------

void CLocalPlayer::TimeSearch(uint32_t t) {
  plat::CsLock hold(indexLock_);
  CSearchFile search(entries_, firstKeyTimestamp_, secondKeyTimestamp_);
  if (!search.OpenAndMeasure(path_, index_)) return;
  search.FindPosition(t);
  if (search.FoundEntry() >= kMaxIndexEntries) return;
  readPosition_ = search.FoundOffset();
  entries_ = search.FoundEntry();
  playable_ = search.PredictedCount();
  baseTimestamp_ = index_[std::min(currentIndex_.load(), kMaxIndexEntries - 1)].timestamp;
  baseTime_ = plat::TickCount();
  RepositionPass(1);
  if (search.KeyFrameEntry() <= entries_) DecodeSilently(search.KeyFrameEntry(), entries_);
  currentIndex_ = search.FoundEntry();
  positioned_ = 1;
}

void CLocalPlayer::DecodeSilently(uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to && i < kMaxIndexEntries; ++i) {
    const FrameIndexEntry &e = index_[i];
    baseTime_ = plat::TickCount();
    baseTimestamp_ = e.timestamp;
    // Only frames indexed from the file: an entry not indexed yet has no payload to read.
    if (e.Empty() || e.IsAudio() || !playRaw_ || fileKind_ != static_cast<int>(RecordFileKind::kRawStream))
      continue;
    const size_t header = e.magic == kFrameMagic ? kFrameHeaderBytes : kLegacyFrameHeaderBytes;
    if (e.length <= header) continue;
    if (work_.size() < e.length) work_.resize(static_cast<size_t>(e.length) + 255);
    if (playRaw_->Seek(e.position, kSeekSet) < 0) continue;
    const size_t got = playRaw_->Read(std::span<uint8_t>(work_.data(), e.length - header));
    if (got == 0) continue;
    if (e.width != lastWidth_ || e.height != lastHeight_ || picture_.empty()) {
      picture_.assign(kPictureBufferBytes, 0);
      lastWidth_ = e.width;
      lastHeight_ = e.height;
    }
    int w = 0, h = 0;
    if (decoder_.Decode(std::span<const uint8_t>(work_.data(), got), picture_, w, h) >= 0) {
      lastWidth_ = static_cast<uint32_t>(w);
      lastHeight_ = static_cast<uint32_t>(h);
    }
  }
}

int CLocalPlayer::SeekTime(uint32_t ms) {
  if (indexDone_ == 0) {
    TimeSearch(ms);
    return 1;
  }
  uint32_t videoEntries;
  {
    plat::CsLock hold(indexLock_);
    videoEntries = videoEntries_;
  }
  if (videoEntries > 0) {
    const uint32_t interval = KeyFrameStats();
    if (interval > 0 && ms / interval < playable_) return SeekFrame(ms / interval);
  }
  return 0;
}

// ---- Ticks and playing --------------------------------------------------------------------------

void CLocalPlayer::OnTick() {
  if (!ticksEnabled_ || !positioned_) return;
  if (indexThread_.Joinable()) indexEvent_.Set();
  SignalFrame();
}

int CLocalPlayer::Play(plat::WindowHandle window) {
  if (!opened_) return 0;
  plat::CsLock hold(lock_);
  window_ = window;
  baseTime_ = plat::TickCount();
  baseTimestamp_ = index_[std::min(currentIndex_.load(), kMaxIndexEntries - 1)].timestamp;
  if (state_ == kStopped) {
    state_ = kPlaying;
    StartThread();
    speedStep_ = 0;
  } else {
    state_ = kPlaying;
  }
  return 1;
}

void CLocalPlayer::Pause(int flag) {
  if (flag) {
    state_ = kPlaying;
    baseTime_ = plat::TickCount();
  } else {
    state_ = kPaused;
  }
}

void CLocalPlayer::Fast() { speedStep_ = std::min(speedStep_ + 1, 64); }
void CLocalPlayer::Slow() { speedStep_ = std::max(speedStep_ - 1, -64); }

int CLocalPlayer::GetPictureSize(int *width, int *height) {
  plat::CsLock hold(indexLock_);  // the indexing thread sets the size as it meets frames
  *width = static_cast<int>(lastWidth_);
  *height = static_cast<int>(lastHeight_);
  return 1;
}

// Playing frame by frame in time, stepping and seeking by frame are not built yet: each says so
// once and fails.
void CLocalPlayer::Step() { LogMissingOnce("File playback (the frame step)"); }
int CLocalPlayer::Refresh() {
  LogMissingOnce("File playback (refresh)");
  return 0;
}
uint32_t CLocalPlayer::FileTime() {
  LogMissingOnce("File playback (file time)");
  return 0;
}
uint32_t CLocalPlayer::PlayedTime() {
  LogMissingOnce("File playback (played time)");
  return 0;
}
uint32_t CLocalPlayer::FrameRate() {
  LogMissingOnce("File playback (frame rate)");
  return 0;
}
int CLocalPlayer::SeekFrame(uint32_t) {
  LogMissingOnce("File playback (seek by frame)");
  return 0;
}
int CLocalPlayer::SeekRatio(float) {
  LogMissingOnce("File playback (seek by ratio)");
  return 0;
}
int CLocalPlayer::OneByOne() {
  LogMissingOnce("File playback (one frame)");
  return 0;
}
int CLocalPlayer::StepBack(uint32_t) {
  LogMissingOnce("File playback (step back)");
  return 0;
}

// ---- Measuring ----------------------------------------------------------------------------------

uint32_t CLocalPlayer::MeasureFile(const char *path) {
  if (KindOfRecordFile(path) == RecordFileKind::kAvi) return CAviFile::DurationSeconds(path);
  plat::CsLock hold(indexLock_);
  CMediaFile file;
  uint8_t bytes[kFrameHeaderBytes];
  FrameHeader h;
  if (!file.Open(path) || !ParseFrameHeader(std::span<const uint8_t>(bytes, file.Read(bytes)), h)) return 0;
  index_[0].TakeHeader(h);
  index_[0].position = 0;
  CSearchFile search(0, 0, 0);
  if (!search.OpenAndMeasure(path, index_) || search.PredictedCount() == 0) return 0;
  playable_ = search.PredictedCount();
  return index_[playable_ - 1].timestamp - index_[0].timestamp;
}

std::shared_ptr<CPlayer> OpenFilePlayer(int port, const char *path) {
  auto player = std::make_shared<CLocalPlayer>(port);
  if (!player->Open(path)) return nullptr;
  return player;
}

uint32_t MeasureFile(const char *path) {
  CLocalPlayer player(kTemporaryPlayerPort);
  return player.MeasureFile(path);
}

}  // namespace vexoplay
