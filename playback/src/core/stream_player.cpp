#include "stream_player.h"

#include <algorithm>

#include "platform/clock.h"
#include "ports.h"
#include "vexoplayer.h"

namespace vexoplay {

CStreamPlayer::CStreamPlayer(int port, int kind) : CPlayer(port) {
  kind_ = kind;
  audioDecoder_.Create();
  deliver_ = [this](const FrameHeader &header, std::span<const uint8_t> frame) { return DeliverFrame(header, frame); };
}

CStreamPlayer::~CStreamPlayer() { StopThread(); }

int CStreamPlayer::OpenStream(uint32_t size) {
  size = std::max(size, kStreamRingSize);
  {
    plat::CsLock hold(lock_);
    ring_.Free();
    video_.Reset();
    ring_.consumed = 0;
    if (!ring_.Allocate(size)) return 0;
  }
  if (!StartThread()) {
    plat::CsLock hold(lock_);
    ring_.Free();
    return 0;
  }
  plat::CsLock hold(lock_);
  baseTimestamp_ = 0;
  baseTime_ = 0;
  waitingForKey_ = 1;
  opened_ = 1;
  return 1;
}

void CStreamPlayer::Restart() {
  baseTimestamp_ = 0;
  baseTime_ = plat::TickCount();
  ring_.Clear();
  paused_ = 0;
  waitingForKey_ = 1;
  rebase_ = 1;
}

int CStreamPlayer::Play(plat::WindowHandle window) {
  plat::CsLock hold(lock_);
  if (!opened_) return 0;
  window_ = window;
  state_ = kPlaying;
  Restart();  // anything buffered is dropped
  return 1;
}

void CStreamPlayer::Pause(int flag) {
  plat::CsLock hold(lock_);
  rebase_ = 1;
  paused_ = flag;
  baseTime_ = plat::TickCount();
}

void CStreamPlayer::Stop() {
  // The thread first: its step takes the player lock.
  StopThread();
  plat::CsLock hold(lock_);
  waitingForKey_ = 1;
}

void CStreamPlayer::Close() {
  {
    plat::CsLock hold(lock_);
    opened_ = 0;
    state_ = kStopped;
  }
  StopThread();
  plat::CsLock hold(lock_);
  ring_.Free();
  lastWidth_ = lastHeight_ = 0;
  waitingForKey_ = 1;
}

int CStreamPlayer::SetPlayPos(uint32_t position) {
  plat::CsLock hold(lock_);
  video_.Reset();
  if (!opened_) return 0;
  state_ = kPlaying;
  Restart();
  ring_.consumed = position;
  return 1;
}

uint32_t CStreamPlayer::GetPlayPos() {
  plat::CsLock hold(lock_);
  return static_cast<uint32_t>(ring_.consumed);
}

uint32_t CStreamPlayer::OnTick(uint32_t) {
  // Signalling needs no lock; the step itself takes the player lock. A stream's frames arrive
  // when the host feeds them, so its ring is looked at every millisecond.
  SignalFrame();
  return 1;
}

int CStreamPlayer::InputData(const uint8_t *data, uint32_t length) {
  plat::CsLock hold(lock_);
  if (paused_ || !opened_) return 0;
  return ring_.Write(data, length);
}

void CStreamPlayer::Step() {
  plat::CsLock hold(lock_);
  if (paused_) return;
  ring_.Step(deliver_);
}

bool CStreamPlayer::DeliverFrame(const FrameHeader &header, std::span<const uint8_t> frame) {
  const uint32_t now = plat::TickCount();
  const uint32_t ts = header.timestamp;
  if (rebase_) {
    rebase_ = 0;
    baseTimestamp_ = ts;
  }
  if (kind_ == PLAY_STREAM_PACED &&
      static_cast<int32_t>(ts - baseTimestamp_) > static_cast<int32_t>(now - baseTime_))
    return false;
  baseTimestamp_ = ts;
  baseTime_ = now;
  if (waitingForKey_) {
    if (header.frameType != kFrameTypeI) return true;  // consumed, never decoded
    waitingForKey_ = 0;
  }
  DecodeFrame(header, frame);
  return true;
}

void CStreamPlayer::DecodeFrame(const FrameHeader &header, std::span<const uint8_t> frame) {
  const std::span<const uint8_t> payload = frame.subspan(header.HeaderBytes());
  if (header.frameType == kFrameTypeAudio)
    PlayAudio(header, payload);
  else
    DecodeVideo(header, payload);
}

void CStreamPlayer::DecodeVideo(const FrameHeader &header, std::span<const uint8_t> payload) {
  // The picture buffer is sized from the header, which comes off the network: a size no decoder
  // produces would only exhaust memory, so such a frame is passed over.
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide) return;
  if (header.width != lastWidth_ || header.height != lastHeight_ || picture_.empty()) {
    lastWidth_ = header.width;
    lastHeight_ = header.height;
  }
  // The buffer holds the header's picture and the one the decoder last announced, whichever is
  // larger, so a stream whose headers understate its size is still shown and never overrun.
  auto bytesOf = [](int width, int height) { return static_cast<size_t>(width) * static_cast<size_t>(height) * 2; };
  const size_t needed = std::max(bytesOf(lastWidth_, lastHeight_), bytesOf(video_.Width(), video_.Height())) + 255;
  if (picture_.size() < needed) picture_.assign(needed, 0);
  int width = lastWidth_, height = lastHeight_;
  video_.Decode(payload, picture_, width, height);
  lastWidth_ = width;
  lastHeight_ = height;
  if (picture_.size() < bytesOf(width, height)) picture_.resize(bytesOf(width, height) + 255, 0);
  // Handed over whatever the decoder returned: a failed decode shows the previous picture again.
  DeliverPicture(picture_.data(), width, height);
}

void CStreamPlayer::PlayAudio(const FrameHeader &header, std::span<const uint8_t> payload) {
  if (SoundPort().load() != port_) return;
  const int channels = header.AudioChannels(), bits = header.AudioBits(), rate = header.height;
  if (header.aux == kAudioCodecAdpcm) {
    std::fill(audio_.begin(), audio_.begin() + 4, 0);
    uint32_t count = 0;
    std::span<int16_t> samples(reinterpret_cast<int16_t *>(audio_.data()), audio_.size() / sizeof(int16_t));
    audioDecoder_.Decode(payload, samples, count);
    if (count > 0 && Sound().OutputExists()) DeliverSound(audio_.data(), count * sizeof(int16_t), channels, rate, bits);
  } else if (header.aux == kAudioCodecPcm8) {
    DeliverSound(payload.data(), payload.size(), channels, rate, bits);
  }
}

int CStreamPlayer::Refresh() {
  plat::CsLock hold(lock_);
  if (picture_.empty()) return 1;
  return DrawPicture(picture_.data(), lastWidth_, lastHeight_);
}

std::shared_ptr<CPlayer> OpenStreamPlayer(int port, int kind, uint32_t bufferSize) {
  auto player = std::make_shared<CStreamPlayer>(port, kind);
  if (!player->OpenStream(std::max(bufferSize, kMinStreamBuffer))) return nullptr;
  return player;
}

}  // namespace vexoplay
