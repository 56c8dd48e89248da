#include "stream_reader.h"

#include <algorithm>
#include <cstring>

#include "debug_log.h"
#include "platform/aligned.h"

namespace vexohw {
namespace {

constexpr uint8_t kSync0 = 0xFF;
constexpr uint8_t kSync1 = 0x00;
constexpr uint8_t kStatusRegister = 0x20;
constexpr uint8_t kStatusChipLow = 0x2C;
constexpr uint8_t kStatusChipHigh = 0x30;
// The stream buffer holds a whole read plus the packet that completes a carried one.
constexpr size_t kStreamBufferBytes = kStreamReadBytes + kMaxPacketSize;

bool PairedStatusModel(uint8_t model) {
  switch (model) {
    case 10: case 14: case 15: case 20: case 22: case 23: case 24: case 26: case 28: case 29: case 41: case 42:
    case 44: case 45: case 46:
      return true;
    default:
      return false;
  }
}

void FreeAligned(uint8_t *p) { plat::AlignedFree(p); }

CVideoBuffer *VideoBuffer(const StreamSetup &setup, int channel, int slot) {
  if (!setup.capture || slot < 0) return nullptr;
  return (*setup.capture)[static_cast<size_t>(channel)][static_cast<size_t>(slot)].get();
}

// The first of the channel's buffers the reader may fill, or kNoBuffer.
int FirstFreeBuffer(const StreamSetup &setup, int channel) {
  for (int slot = 0; slot < kBuffersPerChannel; ++slot)
    if (const CVideoBuffer *buffer = VideoBuffer(setup, channel, slot); buffer && buffer->ReadyMarker() == 0)
      return slot;
  return kNoBuffer;
}

}  // namespace

int PacketsPerPicture(int width, int height, uint8_t model, int decoderKind, int previous) {
  switch (width) {
    case 704:
      if (height == 288) return 576;
      if (height == 240) return 480;
      return previous;
    case 352:
      if (height == 288) return model == 41 ? 576 : model == 51 ? 432 : 288;
      if (height == 240) return model == 41 ? 480 : model == 51 ? 360 : 240;
      return previous;
    case 960:
      if (height == 288) return 864;
      if (height == 240) return 720;
      return previous;
    case 480:
      if (height == 288) return 432;
      if (height == 240) return 360;
      return previous;
    case 1280:
      return 2880;
    case 640:
      if (height == 240) return 480;
      if (height == 360) return (model == 51 || model == 53) ? 720 : model == 54 ? 722 : 1440;
      return previous;
    case 320:
      if (height == 240) return decoderKind == 116 ? 238 : decoderKind == 117 ? 237 : 240;
      return previous;
    default:
      return kUnknownPacketsPerPicture;
  }
}

bool IsDecoderStatusReport(uint8_t chip, uint8_t reg, int decoderKind, uint8_t model) {
  if (reg != kStatusRegister) return false;
  switch (decoderKind) {
    case 84: case 116:
      return chip == kStatusChipLow;
    case 117: case 119: case 120:
      return chip == (PairedStatusModel(model) ? kStatusChipLow : kStatusChipHigh);
    case 131:
      return chip == kStatusChipHigh;
    default:
      return false;
  }
}

StreamReader::StreamReader()
    : buffer_(static_cast<uint8_t *>(plat::AlignedAlloc(kStreamBufferBytes)), &FreeAligned) {}

void StreamReader::ResetForSettings(const StreamSetup &setup) {
  for (int ch = 0; ch < kVideoChannels; ++ch) lines_[static_cast<size_t>(ch)].currentBuffer = FirstFreeBuffer(setup, ch);
  audioIndex_ = 0;
  droppingAudio_ = !setup.audio[0] || setup.audio[0]->ReadyMarker() != 0;
  carry_ = false;
  carryLength_ = 0;
}

bool StreamReader::ValidSetup(const StreamSetup &s) const {
  return buffer_ && s.headerSize >= 0 && s.packetSize > s.headerSize && s.packetSize <= kMaxPacketSize;
}

StreamReader::Result StreamReader::ReadPass(ByteSource &source, const StreamSetup &setup, StreamSink &sink) {
  if (!ValidSetup(setup)) return Result::kNothing;
  const size_t P = static_cast<size_t>(setup.packetSize);
  uint32_t queued = 0;
  if (!source.QueueLength(queued)) return Result::kStatusFailed;
  if (queued == 0) return Result::kNothing;
  const size_t available = std::min<size_t>(queued, kStreamReadBytes);
  if (available < P) return Result::kNothing;

  const size_t previousCarry = carryLength_;
  size_t position = 0;
  size_t readSize = available / P * P;
  if (carry_) {
    // Complete the last packet held before parsing from the buffer start. A carry is always
    // shorter than one read, so the buffer has room for it plus one packet.
    carry_ = false;
    position = std::min(carryLength_, kStreamReadBytes - 1);
    readSize = P * (position / P + 1) - position;
  }
  carryLength_ = 0;
  uint32_t got = 0;
  if (!source.Read(buffer_.get() + position, static_cast<uint32_t>(readSize), got)) return Result::kReadFailed;
  const size_t total = position + std::min<size_t>(got, readSize);  // never trust a count beyond the ask

  uint8_t *bytes = buffer_.get();
  if (total < 2 || bytes[0] != kSync0 || bytes[1] != kSync1) {
    Resynchronise(total, previousCarry);
    return Result::kResynchronised;
  }
  const size_t whole = total / P * P;
  if (whole > 0) ParsePackets(bytes, whole, setup, sink);
  if (total > whole) {
    // A short read leaves part of a packet: keep it for the next pass.
    std::memmove(bytes, bytes + whole, total - whole);
    carry_ = true;
    carryLength_ = total - whole;
  }
  return whole > 0 ? Result::kParsed : Result::kNothing;
}

void StreamReader::Resynchronise(size_t length, size_t previousCarry) {
  uint8_t *bytes = buffer_.get();
  for (size_t j = 1; j + 1 < length; ++j) {
    if (bytes[j] != kSync0 || bytes[j + 1] != kSync1) continue;
    const uint8_t next = j + 2 < length ? bytes[j + 2] : 0;
    DebugLog("bufferxxxxxxxxxxxxxxxxxxxxxxx %d  %x  %x   %x\n", static_cast<int>(previousCarry), bytes[j],
             bytes[j + 1], next);
    std::memmove(bytes, bytes + j, length - j);
    carry_ = true;
    carryLength_ = length - j;
    return;
  }
  carry_ = false;  // no sync pair at all: the read is dropped
  carryLength_ = 0;
}

size_t StreamReader::ParsePackets(const uint8_t *bytes, size_t length, const StreamSetup &setup, StreamSink &sink) {
  if (!ValidSetup(setup)) return 0;
  const size_t P = static_cast<size_t>(setup.packetSize);
  const int payloadBytes = setup.packetSize - setup.headerSize;
  const int maxVideoLine = kMaxVideoBytes / payloadBytes;
  int previousL = kFirstLinePacketsPerPicture;
  size_t handled = 0;
  for (size_t p = 0; p + P <= length; p += P, ++handled) {
    const uint8_t *packet = bytes + p;
    const int high = setup.boardModel == 53 ? packet[2] : (packet[2] & 0x07);
    const int line = high * 256 + packet[3];
    const int channel = packet[4];
    if (setup.boardModel > 1) {
      sink.RegisterReport(packet[5], packet[6], packet[7]);
      if (IsDecoderStatusReport(packet[5], packet[6], setup.decoderKind, setup.boardModel))
        decoderStatus_.store(packet[7], std::memory_order_relaxed);
    }
    if (!sink.StreamStarted()) sink.StartStream();
    const uint8_t *payload = packet + setup.headerSize;
    if (channel < kVideoChannels && line < maxVideoLine) {
      if (!HandleVideo(channel, line, payload, payloadBytes, previousL, setup, sink)) return handled;
    } else if (channel == kAudioChannel && line <= kMaxAudioLine) {
      HandleAudio(line, payload, payloadBytes, setup, sink);
    }
  }
  return handled;
}

bool StreamReader::HandleVideo(int channel, int line, const uint8_t *payload, int payloadBytes, int &previousL,
                               const StreamSetup &setup, StreamSink &sink) {
  LineState &st = lines_[static_cast<size_t>(channel)];
  auto bufferAt = [&](int index) { return VideoBuffer(setup, channel, index); };
  const CVideoBuffer *current = bufferAt(st.currentBuffer);
  const int L = current ? PacketsPerPicture(current->Width(), current->Height(), setup.boardModel, setup.decoderKind,
                                            previousL)
                        : kUnknownPacketsPerPicture;
  previousL = L;

  auto startPicture = [&] {
    st.inSequenceCount = 0;
    st.atPictureStart = 1;
    st.inSequence = 0;
    st.lastLine = 0;
  };
  if (line == 0) {
    if (st.currentBuffer == kNoBuffer) {
      // Nothing of the picture that ends here was kept; the next one goes to a buffer freed since.
      st.currentBuffer = FirstFreeBuffer(setup, channel);
    } else if (!st.atPictureStart && st.inSequenceCount >= L - 1) {
      const int refreshCounter = sink.RefreshCounter();
      if (refreshCounter < sink.ExpectedPicturesPerSecond() / 2) {
        sink.SetRefreshCounter(refreshCounter + 1);
      } else {
        sink.PeriodicRefresh();
        sink.SetRefreshCounter(0);
      }
      const int next = (st.currentBuffer + 1) % kBuffersPerChannel;
      CVideoBuffer *completed = bufferAt(st.currentBuffer);
      CVideoBuffer *following = bufferAt(next);
      // With no free buffer the picture stays where it is, unsignalled, and the next overwrites it.
      if (completed && following && following->ReadyMarker() == 0) {
        st.currentBuffer = next;
        completed->SetReadyMarker(1);
        sink.PictureReady(channel);
      } else if (completed && following) {
        sink.PictureDropped(channel);
      }
    }
    startPicture();
  } else if (line == st.lastLine + 1) {
    st.atPictureStart = 0;
    ++st.inSequenceCount;
    st.inSequence = 1;
    st.lastLine = line;
  } else {
    // A line lost, repeated or out of order drops the picture in progress. Under the reset state
    // only line 1 can go on (as line 1 of a new picture); any other line ends this read.
    startPicture();
    if (line != 1) return false;
    st.atPictureStart = 0;
    st.inSequenceCount = 1;
    st.inSequence = 1;
    st.lastLine = 1;
  }

  CVideoBuffer *target = bufferAt(st.currentBuffer);
  if (!target || !target->Data()) return true;
  const size_t offset = static_cast<size_t>(line) * static_cast<size_t>(payloadBytes);
  // The buffer is sized for the largest picture of the board model; a line beyond it (and the
  // picture record at its tail) is never written.
  if (offset + static_cast<size_t>(payloadBytes) <= target->DataRoom())
    std::memcpy(target->Data() + offset, payload, static_cast<size_t>(payloadBytes));
  else
    NoteRefusedPicture("video line", channel, offset + static_cast<size_t>(payloadBytes), target->DataRoom());
  return true;
}

void StreamReader::HandleAudio(int line, const uint8_t *payload, int payloadBytes, const StreamSetup &setup,
                               StreamSink &sink) {
  const int position = line >= 3 ? line - 3 : line;
  if (position == 0) {
    // A dropped block was never written: there is nothing to close.
    const bool closed = !droppingAudio_;
    if (CAudioBuffer *closing = setup.audio[static_cast<size_t>(audioIndex_)]; closing && closed)
      closing->SetReadyMarker(1);
    const int other = audioIndex_ ^ 1;
    CAudioBuffer *next = setup.audio[static_cast<size_t>(other)];
    droppingAudio_ = !next || next->ReadyMarker() != 0;
    if (!droppingAudio_) {
      audioIndex_ = other;
    } else if (next) {
      // Both buffers wait for the event thread, which may be reading them: this block is dropped
      // rather than written into a buffer marked ready.
      const uint64_t dropped = droppedAudioBlocks_.fetch_add(1, std::memory_order_relaxed) + 1;
      DebugLog("audio block dropped, no free audio buffer (%llu)\n", static_cast<unsigned long long>(dropped));
    }
    if (closed) sink.AudioReady();
  }
  if (droppingAudio_) return;
  CAudioBuffer *target = setup.audio[static_cast<size_t>(audioIndex_)];
  const size_t offset = static_cast<size_t>(position) * static_cast<size_t>(payloadBytes);
  // The block's last byte is the ready marker: payloads never reach it.
  if (target && target->Data() && offset + static_cast<size_t>(payloadBytes) < target->RequestedLength())
    std::memcpy(target->Data() + offset, payload, static_cast<size_t>(payloadBytes));
}

}  // namespace vexohw
