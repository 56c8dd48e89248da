#include "file_player.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "debug_log.h"
#include "decode_callback.h"
#include "platform/clock.h"
#include "port_timer.h"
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
  audioDecoder_.Create();
}

CLocalPlayer::~CLocalPlayer() { Close(); }

void CLocalPlayer::ResetCounters() {
  speedStep_ = 0;
  wakeAt_ = 0;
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

void CLocalPlayer::Reanchor(uint32_t ts) {
  baseTime_ = playedAt_ = plat::TickCount();
  baseTimestamp_ = ts;
  anchorSpeed_ = speedStep_;
  wakeAt_ = 0;
  parked_ = false;
  CTimer::WakeSoon();
}

void CLocalPlayer::Park() {
  wakeAt_ = 0;
  parkedPlayable_ = playable_.load();
  parkedEntries_ = entries_.load();
  parked_ = true;
}

void CLocalPlayer::SetSpeed(int step) {
  speedStep_ = step;
  CTimer::WakeSoon();  // the entry waited for falls due at another tick
}

void CLocalPlayer::EnableTicks() {
  ticksEnabled_ = 1;
  CTimer::WakeSoon();
}

void CLocalPlayer::StopIndexThread() {
  if (!indexThread_.Joinable()) return;
  indexStop_.Set();
  indexThread_.Join();
  indexStop_.Reset();
  indexEvent_.Reset();
}

void CLocalPlayer::Close() {
  {
    // Under the player lock: the player thread reads the open flag in its step. The lock is let
    // go before the thread is stopped, since stopping waits for that step.
    plat::CsLock hold(lock_);
    if (!opened_ && state_ == kStopped) return;
    opened_ = 0;
    state_ = kStopped;
  }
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
    std::error_code error;
    aviBytes_ = std::filesystem::file_size(path, error);
    if (error) aviBytes_ = 0;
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
  Reanchor(index_[std::min(currentIndex_.load(), kMaxIndexEntries - 1)].timestamp);
  RepositionPass(1);
  if (search.KeyFrameEntry() <= entries_) DecodeSilently(search.KeyFrameEntry(), entries_);
  currentIndex_ = search.FoundEntry();
  positioned_ = 1;
  CTimer::WakeSoon();
}

void CLocalPlayer::DecodeSilently(uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to && i < kMaxIndexEntries; ++i) {
    const FrameIndexEntry &e = index_[i];
    Reanchor(e.timestamp);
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
  // The time search decodes into the picture the player thread draws: the player lock keeps
  // them apart.
  plat::CsLock holdPlayer(lock_);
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
    if (interval > 0 && ms / interval < playable_) return SeekFrameLocked(ms / interval);
  }
  return 0;
}

// ---- Ticks and playing --------------------------------------------------------------------------

uint32_t CLocalPlayer::OnTick(uint32_t now) {
  // Positioning and switching the ticks on ask for a visit when they are done.
  if (!ticksEnabled_ || !positioned_) return kNoTick;
  uint32_t next = kNoTick;
  // Until the index reaches the end of the file, one pass every millisecond; after it, a pass
  // only looks for frames a recording added since: one every picture interval finds them in time,
  // and the visit after it lets the player see what the pass found.
  if (indexThread_.Joinable()) {
    if (indexDone_.load() == 0) {
      indexEvent_.Set();
      next = 1;
    } else if (!indexPassTimed_ || static_cast<int32_t>(now - nextIndexPass_) >= 0) {
      indexEvent_.Set();
      nextIndexPass_ = now + kDoneIndexInterval;
      indexPassTimed_ = true;
      next = 1;
    } else {
      next = nextIndexPass_ - now;
    }
  }
  const PlayPort *port = Port(port_);
  const bool unpaced = port && (port->seekActive.load() || port->stepBackActive.load() || port->pauseAfterFrame.load());
  if (parked_.load() && !unpaced) {
    if (playable_.load() == parkedPlayable_.load() && entries_.load() == parkedEntries_.load()) return next;
    parked_ = false;
  }
  // Between pictures the player thread has nothing to do: it is woken only once its entry falls
  // due, unless the speed changed or a seek, step back or single step waits.
  const uint32_t wakeAt = wakeAt_.load();
  if (wakeAt != 0 && !unpaced && wakeSpeed_.load() == speedStep_.load() && static_cast<int32_t>(now - wakeAt) < 0)
    return std::min(next, wakeAt - now);
  SignalFrame();
  // The step says when the next entry falls due (wakeAt_); until it did, every millisecond.
  return 1;
}

int CLocalPlayer::Play(plat::WindowHandle window) {
  plat::CsLock hold(lock_);
  if (!opened_) return 0;
  window_ = window;
  {
    plat::CsLock holdIndex(indexLock_);
    Reanchor(index_[std::min(currentIndex_.load(), kMaxIndexEntries - 1)].timestamp);
  }
  if (state_ == kStopped) {
    state_ = kPlaying;
    StartThread();
    speedStep_ = 0;
  } else {
    if (PlayPort *port = Port(port_)) port->stepBackActive = 0;
    state_ = kPlaying;
  }
  return 1;
}

void CLocalPlayer::Pause(int flag) {
  // Under the player lock: a frame step under way finishes first, so once Pause(0) returns no
  // further picture comes.
  plat::CsLock hold(lock_);
  // Paused or resumed, the schedule starts again from now: the next entry falls due its time
  // after the one played last.
  Reanchor(baseTimestamp_);
  state_ = flag ? kPlaying : kPaused;
}

void CLocalPlayer::Fast() {
  if (speedStep_ < 64) SetSpeed(speedStep_ + 1);
}
void CLocalPlayer::Slow() {
  if (speedStep_ > -64) SetSpeed(speedStep_ - 1);
}

int CLocalPlayer::GetPictureSize(int *width, int *height) {
  plat::CsLock hold(indexLock_);  // the indexing thread sets the size as it meets frames
  if (lastWidth_ == 0) return 0;
  *width = static_cast<int>(lastWidth_);
  *height = static_cast<int>(lastHeight_);
  return 1;
}

// ---- The frame step -----------------------------------------------------------------------------

size_t CLocalPlayer::ReadEntryPayload(const FrameIndexEntry &e, size_t want, bool audio) {
  // A damaged length must neither read past the file nor make the work buffer absurdly large:
  // the read is bounded by what the file holds after the entry.
  if (playRaw_) {
    if (e.position + uint64_t{want} > playRaw_->Size()) playRaw_->RefreshSize();
    want = static_cast<size_t>(std::min<uint64_t>(want, playRaw_->Size() > e.position ? playRaw_->Size() - e.position : 0));
  } else {
    want = static_cast<size_t>(std::min<uint64_t>(want, aviBytes_));
  }
  if (want == 0) return 0;
  if (work_.size() < want) {
    work_.assign(want + 255, 0);
  }
  const std::span<uint8_t> into(work_.data(), want);
  if (playRaw_) {
    if (playRaw_->Seek(e.position, kSeekSet) < 0) return 0;
    return playRaw_->Read(into);
  }
  if (!playAvi_) return 0;
  if (audio) {
    playAvi_->SetAudioPosition(e.position);
    return playAvi_->ReadAudioBlock(into);
  }
  playAvi_->SetVideoPosition(e.position);
  return playAvi_->ReadVideoPayload(into, e.magic);
}

namespace {
size_t HeaderBytesOf(const FrameIndexEntry &e) { return e.magic == kFrameMagic ? kFrameHeaderBytes : kLegacyFrameHeaderBytes; }
size_t PayloadBytesOf(const FrameIndexEntry &e, bool raw) {
  // AVI audio entries carry the block size itself; every other length includes the header.
  if (!raw && e.IsAudio()) return e.length;
  return e.length > HeaderBytesOf(e) ? e.length - HeaderBytesOf(e) : 0;
}
}  // namespace

void CLocalPlayer::PlayAudioEntry(const FrameIndexEntry &e) {
  const size_t got = ReadEntryPayload(e, PayloadBytesOf(e, playRaw_ != nullptr), true);
  if (got == 0) return;
  const int channels = e.width & 0xFF, bits = e.width >> 8, rate = e.height;
  if (e.aux == kAudioCodecAdpcm) {
    std::fill(audio_.begin(), audio_.begin() + 4, 0);
    uint32_t count = 0;
    std::span<int16_t> samples(reinterpret_cast<int16_t *>(audio_.data()), audio_.size() / sizeof(int16_t));
    audioDecoder_.Decode(std::span<const uint8_t>(work_.data(), got), samples, count);
    if (count > 0 && Sound().OutputExists()) DeliverSound(audio_.data(), count * sizeof(int16_t), channels, rate, bits);
  } else if (e.aux == kAudioCodecPcm8) {
    if (Sound().OutputExists()) DeliverSound(work_.data(), got, channels, rate, bits);
  }
}

void CLocalPlayer::PlayVideoEntry(const FrameIndexEntry &e, PlayPort &port) {
  if (port.pauseAfterFrame) {
    state_ = kPaused;
    port.pauseAfterFrame = 0;
  }
  const bool raw = playRaw_ != nullptr;
  const size_t got = ReadEntryPayload(e, PayloadBytesOf(e, raw), false);
  if (got == 0) return;
  if (e.width != lastWidth_ || e.height != lastHeight_ || picture_.empty()) {
    lastWidth_ = e.width;
    lastHeight_ = e.height;
    const bool fits = e.width != 0 && e.height != 0 && e.height <= 1080;
    picture_.assign(fits ? size_t{e.width} * e.height * 2 + 255 : kPictureBufferBytes, 0);
  }
  int width = static_cast<int>(lastWidth_), height = static_cast<int>(lastHeight_);
  const int decoded = decoder_.Decode(std::span<const uint8_t>(work_.data(), got), picture_, width, height);
  lastWidth_ = static_cast<uint32_t>(std::max(width, 0));
  lastHeight_ = static_cast<uint32_t>(std::max(height, 0));
  // The stream may announce a bigger picture than the buffer holds; whoever reads the picture
  // reads width x height x 2 bytes, so the buffer grows to that.
  const size_t bytes = size_t{lastWidth_} * lastHeight_ * 2;
  if (picture_.size() < bytes) picture_.resize(bytes + 255, 0);
  if (raw || decoded > 0) DeliverDecodedPicture(port_, picture_.data(), width, height);
  const uint32_t current = currentIndex_;
  bool show = true;
  if (port.stepBackActive) {
    show = false;
    if (current >= port.stepBackTarget) {
      show = true;
      port.stepBackActive = 0;
      state_ = kPaused;
    }
  }
  if (port.seekActive) {
    show = false;
    if (port.seekTarget - current < 2) {
      port.seekActive = 0;
      show = true;
      state_ = kPlaying;
    }
  }
  if (window_ && show && (raw || decoded > 0)) DrawPicture(picture_.data(), width, height);
}

int64_t CLocalPlayer::TicksToEntry(uint32_t ts, int speed) {
  // Its scaled time after the anchor's entry, rounded up to whole ticks when faster than real time.
  int64_t wait = static_cast<int32_t>(ts - baseTimestamp_);
  if (speed < 0) wait *= -static_cast<int64_t>(speed);
  if (speed > 0) wait = (wait + speed - 1) / speed;
  // The entry before came so late that this one would fall due less than half its interval after
  // it played (or at once): that lateness is not made up, or a late wake-up would leave two
  // pictures due together. The entry is timed from when the one before played instead. Smaller
  // lateness, a few milliseconds on a loaded machine, stays absorbed.
  if (wait > 0) {
    const int64_t afterPlayed = static_cast<int32_t>(baseTime_ + static_cast<uint32_t>(wait) - playedAt_);
    if (2 * afterPlayed < wait) baseTime_ = playedAt_;
  }
  return wait;
}

void CLocalPlayer::Step() {
  plat::CsLock hold(lock_);
  plat::CsLock holdIndex(indexLock_);
  wakeAt_ = 0;
  PlayPort *port = Port(port_);
  if (!port) return;
  // One entry a step; after it the step times the next, so the port timer can sleep until it
  // falls due instead of waking the player again to learn when.
  if (StepEntry(*port, false)) StepEntry(*port, true);
}

bool CLocalPlayer::StepEntry(PlayPort &port, bool peek) {
  const uint32_t current = currentIndex_;
  const uint32_t playable = playable_;
  if (current >= playable) {
    if (peek) return false;  // the next step says so
    if (current > 0 && positioned_ && port.endWindow.load() && state_ != kStopped && !endPosted_) {
      endPosted_ = 1;
      PostFileEnd(port_);
    }
    Park();
    return false;
  }
  if (current >= entries_ || current >= kMaxIndexEntries || !opened_ || state_ != kPlaying) {
    if (!peek) Park();
    return false;
  }
  const uint32_t now = plat::TickCount();
  const FrameIndexEntry &e = index_[current];
  const uint32_t ts = e.timestamp;
  const int speed = speedStep_;
  if (speed != anchorSpeed_) {
    // A new speed times the rest from the entry played last, at the moment it played.
    baseTime_ = playedAt_;
    anchorSpeed_ = speed;
  }
  if (current > 0) {
    if (current > kMaxIndexEntries - 1 || e.Empty()) return false;  // waits for the indexer
    // Gaps of more than 10 s in a recording are not waited out.
    if (ts - index_[current - 1].timestamp > 10000) {
      baseTimestamp_ = ts;
      baseTime_ = playedAt_;
    }
  }
  const int64_t wait = TicksToEntry(ts, speed);
  const bool unpaced = port.stepBackActive || port.seekActive || port.pauseAfterFrame;
  const int64_t elapsed = static_cast<int32_t>(now - baseTime_);
  if (elapsed < wait && !unpaced) {
    wakeSpeed_ = speed;
    wakeAt_ = baseTime_ + static_cast<uint32_t>(wait);
    return false;
  }
  if (peek) return false;  // due already: the next visit plays it
  // The schedule moves on to this entry's due tick, so the next one is timed from when this one
  // fell due, not from when the thread got to it. An entry played ahead of its time (a seek, a
  // step back or a single step) or stamped before the anchor starts the schedule from now.
  baseTime_ = unpaced || wait < 0 || elapsed < wait ? now : baseTime_ + static_cast<uint32_t>(wait);
  baseTimestamp_ = ts;
  playedAt_ = now;
  if (e.IsAudio()) {
    if (!port.seekActive && !port.stepBackActive && SoundPort().load() == port_ && speed == 0) PlayAudioEntry(e);
  } else {
    PlayVideoEntry(e, port);
  }
  currentIndex_ = current + 1;
  return true;
}

int CLocalPlayer::Refresh() {
  plat::CsLock hold(lock_);
  if (!window_ || picture_.empty()) return 0;
  uint32_t width, height;
  {
    plat::CsLock holdIndex(indexLock_);
    width = lastWidth_;
    height = lastHeight_;
  }
  if (picture_.size() < size_t{width} * height * 2) return 0;
  DrawPicture(picture_.data(), static_cast<int>(width), static_cast<int>(height));
  return 1;
}

// ---- Queries ------------------------------------------------------------------------------------

uint32_t CLocalPlayer::FileTime() {
  plat::CsLock hold(lock_);
  plat::CsLock holdIndex(indexLock_);
  const uint32_t playable = std::min(playable_.load(), kMaxIndexEntries);
  if (!opened_ || videoEntries_ == 0 || playable == 0) return 0;
  return index_[playable - 1].timestamp - index_[0].timestamp;
}

uint32_t CLocalPlayer::PlayedTime() {
  plat::CsLock hold(lock_);
  plat::CsLock holdIndex(indexLock_);
  const uint32_t current = currentIndex_;
  if (!opened_ || current >= playable_ || current >= kMaxIndexEntries) return 0;
  return index_[current].timestamp - index_[0].timestamp;
}

uint32_t CLocalPlayer::FrameRate() {
  plat::CsLock holdIndex(indexLock_);
  const uint32_t n = std::min(playable_.load(), 50u);
  uint32_t count = 0, first = 0, last = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (index_[i].IsAudio()) continue;
    if (count++ == 0) first = index_[i].timestamp;
    last = index_[i].timestamp;
  }
  if (count < 2) return 0;
  const uint32_t interval = (last - first) / count;
  return interval > 0 ? 1000 / interval : 0;
}

// ---- Seeking and stepping -----------------------------------------------------------------------

bool CLocalPlayer::FindKeyFrame(uint32_t i, uint32_t &key, uint32_t &stop) {
  if (i >= kMaxIndexEntries) return false;
  uint32_t videoMet = 0;
  for (uint32_t j = i + 1; j-- > 0;) {
    const FrameIndexEntry &e = index_[j];
    if (e.Empty()) return false;
    if (!e.IsAudio() && ++videoMet <= 2) stop = j;
    if (e.frameType == kFrameTypeI) {
      key = j;
      return true;
    }
  }
  key = stop = 0;
  return true;
}

int CLocalPlayer::SeekFrameLocked(uint32_t index) {
  plat::CsLock holdIndex(indexLock_);
  uint32_t key = 0, stop = 0;
  if (!FindKeyFrame(index, key, stop)) return 0;
  currentIndex_ = key;
  seekBaseIndex_ = stop;
  Reanchor(index_[key].timestamp);
  lastWidth_ = lastHeight_ = 0;
  PlayPort *port = Port(port_);
  if (port && !port->stepBackActive) {
    port->seekActive = 1;
    port->seekTarget = stop;
  }
  return 1;
}

int CLocalPlayer::SeekFrame(uint32_t index) {
  plat::CsLock hold(lock_);
  return SeekFrameLocked(index);
}

int CLocalPlayer::SeekRatio(float ratio) {
  const uint32_t playable = playable_;
  const float at = static_cast<float>(playable) * ratio;
  if (!(at >= 0.0f) || at >= static_cast<float>(playable)) return 0;
  const auto index = static_cast<uint32_t>(at);
  return index < playable ? SeekFrame(index) : 0;
}

int CLocalPlayer::OneByOne() {
  // Under the player lock, as Pause: a frame step under way finishes before the step is asked
  // for, so the step shows exactly the one picture after what was shown when it returns.
  plat::CsLock hold(lock_);
  Reanchor(baseTimestamp_);
  if (PlayPort *port = Port(port_)) port->pauseAfterFrame = 1;
  state_ = kPlaying;
  return 1;
}

int CLocalPlayer::StepBack(uint32_t count) {
  // The flags and the seek change together under the player lock, so the player thread never
  // ends the step back against the index it is about to leave.
  plat::CsLock hold(lock_);
  PlayPort *port = Port(port_);
  if (!port) return 0;
  const uint32_t current = currentIndex_;
  const uint32_t target = count > current ? 0 : current - count;
  port->stepBackActive = 1;
  port->stepBackTarget = target;
  state_ = kPlaying;
  const int result = SeekFrameLocked(target);
  if (result)
    port->stepBackTarget = seekBaseIndex_;
  else
    port->stepBackActive = 0;  // nothing to step back to: the player stays where it was
  return result;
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
