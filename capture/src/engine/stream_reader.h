// The USB stream of a capture device: fixed-size packets, each one slice ("line") of a channel's
// picture or of the audio, with a device register report in its header. StreamReader drains one
// read from the link, finds packet boundaries (carrying a partial packet to the next read and
// resynchronising on the FF 00 sync pair), copies every video payload to its line position in the
// channel's current capture buffer, decides when a picture is complete, collects audio into the
// two audio buffers (a block finding neither free is dropped) and keeps the decoder status from
// the register reports.
//
// Packet: FF 00, line high part (3 bits; all 8 on board model 53), line low byte, channel (0-7
// video, 8 audio), report chip, report register, report value, then the payload from the header
// size H to the packet size P.
//
// Everything read from the stream is device input: a line number, channel or position is checked
// against its limit before it selects anything, and no copy leaves the buffer it targets.
//
// Threads: one reader per device, used only by that device's USB reader thread (tests and the fuzz
// target drive it directly). The sink's calls run on that thread. DecoderStatus() may be read
// from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "capture_buffers.h"

namespace vexohw {

inline constexpr size_t kStreamReadBytes = 256000;      // at most this much per read
inline constexpr int kMaxPacketSize = 648;               // the largest packet of any board
inline constexpr int kMaxVideoBytes = 1'843'200;         // 1280 x 720 x 2: the highest line accepted
inline constexpr int kAudioChannel = 8;
inline constexpr int kMaxAudioLine = 6;
inline constexpr int kVideoChannels = 8;
inline constexpr int kFirstLinePacketsPerPicture = 288;  // the table's "previous" value at a read's start
inline constexpr int kUnknownPacketsPerPicture = 239;
// A channel's current buffer when none of its buffers was free at a reset: its lines go nowhere
// until a picture begins while one is free.
inline constexpr int kNoBuffer = -1;

// Packets of one picture (L) for a channel whose capture buffer records width x height.
// previous: the value of the previous packet of the same read, for heights the table leaves open.
int PacketsPerPicture(int width, int height, uint8_t boardModel, int decoderKind, int previous);
// True when a register report carries the decoder status: register 0x20 from the decoder's chip.
bool IsDecoderStatusReport(uint8_t chip, uint8_t reg, int decoderKind, uint8_t boardModel);

// What the reader does to its device. Called on the reader thread.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual bool StreamStarted() = 0;
  // StartStream(1): sets the stream-started flag and clears the refresh counter.
  virtual void StartStream() = 0;
  virtual void PeriodicRefresh() = 0;
  // Completed pictures since the last PeriodicRefresh. It belongs to the device, not the reader:
  // every StartStream clears it, whoever calls it.
  virtual int RefreshCounter() = 0;
  virtual void SetRefreshCounter(int count) = 0;
  virtual void RegisterReport(uint8_t chip, uint8_t reg, uint8_t value) = 0;
  // A channel's picture is complete and marked ready: wake the completion thread and, while the
  // stream is started, count the picture for the supervisor.
  virtual void PictureReady(int channel) = 0;
  // A channel's picture was complete but no capture buffer was free: it is overwritten by the
  // next one. Counted for the host.
  virtual void PictureDropped(int /*channel*/) {}
  // An audio block was closed: wake the event thread.
  virtual void AudioReady() = 0;
  virtual int ExpectedPicturesPerSecond() = 0;
};

// The link as the reader sees it. Both calls run under the device's link lock.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes waiting; false when the status query failed.
  virtual bool QueueLength(uint32_t &bytes) = 0;
  // Reads up to count bytes; false on a read failure.
  virtual bool Read(uint8_t *into, uint32_t count, uint32_t &got) = 0;
};

// The device-dependent values of one read.
struct StreamSetup {
  int packetSize = 485;
  int headerSize = 5;
  uint8_t boardModel = 0;
  int decoderKind = 119;
  const BufferSet *capture = nullptr;                   // null: no capture buffers
  std::array<CAudioBuffer *, kAudioBuffers> audio{};    // null entries: no audio buffers
};

// Reassembly state of one channel.
struct LineState {
  int inSequenceCount = 0;
  int lastLine = 0;
  int atPictureStart = 1;
  int inSequence = 0;
  int currentBuffer = 0;  // 0..4, or kNoBuffer
};

class StreamReader {
 public:
  enum class Result { kParsed, kNothing, kResynchronised, kStatusFailed, kReadFailed };

  StreamReader();
  StreamReader(const StreamReader &) = delete;
  StreamReader &operator=(const StreamReader &) = delete;

  // One read and parse (ReadUsbStream's steps from the status query on). kParsed when packets
  // were parsed.
  Result ReadPass(ByteSource &source, const StreamSetup &setup, StreamSink &sink);

  // Parses the whole packets of bytes[0, length) (length a multiple of the packet size; a tail is
  // ignored). Returns the number of packets handled; a broken line sequence ends the parse early.
  size_t ParsePackets(const uint8_t *bytes, size_t length, const StreamSetup &setup, StreamSink &sink);

  // What applying the settings resets: every channel's current buffer, the audio buffer index and
  // the carry. The reader fills only buffers whose ready marker is clear, so each channel starts
  // again in its first such buffer (kNoBuffer when there is none), and audio in buffer 0 only if
  // it is free (else that block is dropped): a buffer frame completion, the preview or the audio
  // dispatch still holds keeps its marker through the reset and is being read.
  void ResetForSettings(const StreamSetup &setup);

  int DecoderStatus() const { return decoderStatus_.load(std::memory_order_relaxed); }
  const LineState &Line(int channel) const { return lines_[static_cast<size_t>(channel)]; }
  int CurrentAudioBuffer() const { return audioIndex_; }
  // Audio blocks dropped because neither audio buffer was free. Any thread.
  uint64_t DroppedAudioBlocks() const { return droppedAudioBlocks_.load(std::memory_order_relaxed); }
  bool Carrying() const { return carry_; }
  size_t CarryLength() const { return carryLength_; }

 private:
  bool ValidSetup(const StreamSetup &setup) const;
  // Carries the bytes from the first FF 00 pair of bytes[0, length) on; previousCarry is what the
  // last pass carried (for the log).
  void Resynchronise(size_t length, size_t previousCarry);
  // false: the line sequence broke on a line that cannot start a picture; the read ends here.
  bool HandleVideo(int channel, int line, const uint8_t *payload, int payloadBytes, int &previousL,
                   const StreamSetup &setup, StreamSink &sink);
  void HandleAudio(int line, const uint8_t *payload, int payloadBytes, const StreamSetup &setup, StreamSink &sink);

  std::unique_ptr<uint8_t[], void (*)(uint8_t *)> buffer_;
  bool carry_ = false;
  size_t carryLength_ = 0;
  std::array<LineState, kVideoChannels> lines_{};
  int audioIndex_ = 0;
  bool droppingAudio_ = false;  // the block in progress has no buffer: its payloads are skipped
  std::atomic<uint64_t> droppedAudioBlocks_{0};
  std::atomic<int> decoderStatus_{-1};
};

}  // namespace vexohw
