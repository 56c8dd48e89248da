// The preallocated buffers of a capture device: picture buffers (capture buffers that the USB
// reader fills line by line, and the copies the three encoded streams work from), the two audio
// buffers, and the capture picture sizes written into each capture buffer's picture record.
//
// Ownership: the device's CaptureEngine owns every buffer; they are created before capture starts
// and reused for every picture. A buffer stays valid while its owner's buffer lock is held (see
// CaptureEngine::BufferLock); the device threads hold it for each pass.
//
// Threads: the ready marker is the one byte the reader and the consumers hand a buffer over with:
// the reader fills the data, then sets the marker to 1 (release); a consumer that reads 1
// (acquire) sees the whole picture and clears the marker when done. Width and height are atomics
// beside the record bytes, because the settings may rewrite them while the reader runs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sync.h"

namespace vexohw {

// The largest area a picture buffer is given (room for 1280 x 720 x 3). Each device's buffers are
// sized by role and board model (picture_buffer_lengths.h), never above this.
inline constexpr size_t kVideoBufferBytes = 2'764'800;
inline constexpr size_t kAudioBufferBytes = 20'735;
inline constexpr size_t kBufferSlack = 255;             // usable length = requested + 255
inline constexpr size_t kPictureRecordBytes = 21;       // at the tail of a video buffer
inline constexpr size_t kInfoBlockBytes = 20;
inline constexpr int kBuffersPerChannel = 5;
inline constexpr int kBufferChannels = 8;
inline constexpr int kAudioBuffers = 2;

// One aligned area of the buffer classes (plat::AlignedAlloc). Empty when the memory could not be
// had.
class AlignedArea {
 public:
  AlignedArea() = default;
  explicit AlignedArea(size_t bytes) { Allocate(bytes); }
  ~AlignedArea();
  // Replaces the area by a new one of the given size (empty when the memory cannot be had).
  void Allocate(size_t bytes);
  AlignedArea(const AlignedArea &) = delete;
  AlignedArea &operator=(const AlignedArea &) = delete;
  uint8_t *get() const { return data_; }
  size_t size() const { return data_ ? size_ : 0; }

 private:
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

// Base of the picture and audio buffers: the data area (64-byte aligned), an optional second area
// (video: the converted picture), the slot and channel the buffer serves, the 20-byte info block
// whose first int is the slot, and the release state of frame completion. Each area keeps its own
// length: every writer and reader bounds its copies by the area it touches.
class CDataBuffer {
 public:
  // requested: the bytes the data area is asked for; secondRequested: those of the second area
  // (video only; 0: none). Each area holds its request + 255. A failed allocation of the data area
  // leaves the buffer without data (UsableLength 0) and without a second area.
  CDataBuffer(int slot, int channel, size_t requested, bool twoAreas, size_t secondRequested = 0);
  virtual ~CDataBuffer();
  CDataBuffer(const CDataBuffer &) = delete;
  CDataBuffer &operator=(const CDataBuffer &) = delete;

  uint8_t *Data() const { return data_.get(); }
  uint8_t *SecondArea() const { return second_.get(); }
  size_t RequestedLength() const { return Data() ? requested_ : 0; }
  size_t UsableLength() const { return data_.size(); }
  // Usable bytes of the second area; 0 without one.
  size_t SecondLength() const { return second_.size(); }
  const uint8_t *InfoBlock() const { return info_.get(); }
  int Slot() const { return slot_; }
  int Channel() const { return channel_; }
  bool TwoAreas() const { return twoAreas_; }

  // The hand-over marker: 1 = a complete picture or block waits, 0 = free for the producer. A
  // buffer without data reads as "waiting" so that nobody fills it.
  uint8_t ReadyMarker() const;
  void SetReadyMarker(uint8_t value);

  // Frame completion's release state, guarded by Lock(): both sides must release a taken buffer
  // before the reader may fill it again.
  plat::CriticalSection &Lock() { return lock_; }
  int encoderReleased = 0;
  int previewReleased = 0;
  int useCount = 0;
  std::atomic<int> inUse{0};
  // A taken picture the preview thread still draws; caller holds Lock().
  bool PreviewHolds() const { return inUse.load() != 0 && previewReleased == 0; }

  // Takes a buffer whose picture or block waits (ready marker 1, not in use): in use from now on,
  // both release flags cleared. False, nothing changed, otherwise. Completion thread.
  bool TryTake();
  // The encoder side (use count - 1) or the preview side (use count + 1) is done with a taken
  // buffer. When both sides are, the ready marker and the in-use flag are cleared and the producer
  // may fill the buffer again. Any thread; each side releases once per take.
  void ReleaseEncoderSide();
  void ReleasePreviewSide();
  void ReleaseBothSides() {
    ReleaseEncoderSide();
    ReleasePreviewSide();
  }

 protected:
  // Where the ready marker lives: the record's byte 0 for video, the last requested byte for audio.
  virtual uint8_t *MarkerByte() const = 0;

 private:
  void Release(int &side, int useStep);

  int slot_;
  int channel_;
  size_t requested_;
  bool twoAreas_;
  AlignedArea data_;
  AlignedArea second_;
  AlignedArea info_;
  plat::CriticalSection lock_;
};

// A picture buffer. The 21-byte picture record at the end of the data area's requested length:
// byte 0 the ready marker, byte 3 = 1 and byte 4 = 2 (the raw format), width at byte 5 and height
// at byte 9 (32-bit little-endian). The data area holds the raw picture (capture buffers) or the
// stream's picture (sub and QCIF copies) in front of the record; the second area the converted
// picture (capture buffers, main-stream copies). A role that never touches an area gets none, or
// only the record (picture_buffer_lengths.h).
class CVideoBuffer : public CDataBuffer {
 public:
  // dataBytes: the data area's requested length, the record included (at least the record's 21
  // bytes); secondBytes: the second area's (0: none). The defaults are the largest of any role.
  CVideoBuffer(int slot, int channel, size_t dataBytes = kVideoBufferBytes, size_t secondBytes = kVideoBufferBytes);

  uint8_t *PictureRecord() const {
    return Data() && RequestedLength() >= kPictureRecordBytes ? Data() + RequestedLength() - kPictureRecordBytes
                                                              : nullptr;
  }
  // Bytes in front of the picture record: the room of a raw or stream picture in the data area.
  size_t DataRoom() const { return PictureRecord() ? RequestedLength() - kPictureRecordBytes : 0; }
  // Writes the record (format bytes 1 and 2, the size) and the size copies; the marker is kept.
  void SetPictureSize(int width, int height);
  // The capture size of the record (what the reader fills): the raw picture.
  int Width() const { return width_.load(std::memory_order_acquire); }
  int Height() const { return height_.load(std::memory_order_acquire); }
  // Record bytes 3 and 4 (1 and 2 once a size was written). Any thread.
  uint8_t RecordByte(size_t offset) const;

  // Frame completion's description of the picture (set when it takes the buffer).
  int format = 3;
  int captureMode = 0;
  int videoStandard = 2;

  // The converted picture in the second area as GetOriginalImage reads it: its width, and its
  // height with a de-interlaced, unscaled picture counted in field lines (the export doubles
  // them). Written by frame completion, read by the host's thread.
  void SetCompletedSize(int width, int height);
  int CompletedWidth() const { return completedWidth_.load(std::memory_order_acquire); }
  int CompletedHeight() const { return completedHeight_.load(std::memory_order_acquire); }

  // A picture without signal is built afresh in its area every time: black (or the no-signal
  // picture) under the caption, and only then this picture's texts. The area still holds the
  // buffer's last picture, and the texts only light pixels, so drawing over it would leave the
  // digits of every earlier second, or a picture of another size, in the new one. (The raw area is
  // never blackened up front: the video-loss test of the early boards reads a black raw picture as
  // no signal.)
  enum class Area { kData, kSecond };
  // Black over width x height YUY2 pixels of the area. The caller has checked that they fit.
  void BlackenPicture(Area area, int width, int height);

 protected:
  uint8_t *MarkerByte() const override { return PictureRecord(); }

 private:
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<int> completedWidth_{0};
  std::atomic<int> completedHeight_{0};
};

// A picture taken by frame completion, as it travels to the callbacks, the preview and the
// streams. width and height are those of the picture in the buffer's second area once
// completion has converted it (before that, the capture size of the record).
struct PictureDescription {
  int channel = 0;          // sub-channel of the device, 0..7
  int slot = 0;             // the buffer's slot in its channel's set, 0..4
  int width = 0;
  int height = 0;
  uint8_t format = 0;       // record byte 4
  uint8_t recordByte = 0;   // record byte 3
  CVideoBuffer *buffer = nullptr;
  uint8_t *data = nullptr;  // the raw picture (the buffer's data area)
  // The converted picture (the buffer's second area).
  uint8_t *Picture() const { return buffer ? buffer->SecondArea() : nullptr; }
};

// An audio buffer: 20,735 bytes, the ready marker in its last byte.
class CAudioBuffer : public CDataBuffer {
 public:
  explicit CAudioBuffer(int slot);

 protected:
  uint8_t *MarkerByte() const override { return Data() ? Data() + kAudioBufferBytes - 1 : nullptr; }
};

// Five picture buffers for each of the 8 sub-channels.
using BufferSet = std::array<std::array<std::unique_ptr<CVideoBuffer>, kBuffersPerChannel>, kBufferChannels>;

// The four picture buffer sets of a device, by role.
enum class BufferRole { kCapture = 0, kMainCopy = 1, kSubCopy = 2, kQcifCopy = 3 };
inline constexpr int kBufferRoles = 4;

// A picture (or a raw line) refused because it does not fit the area it was meant for: counted,
// and logged with the sizes at the 1st, 2nd, 4th, 8th, ... refusal of the process, so a device
// that keeps sending such pictures cannot flood the log. Returns the count. Any thread.
uint64_t NoteRefusedPicture(const char *what, int channel, size_t bytes, size_t room);
uint64_t RefusedPictures();

// Capture picture size of a channel from its capture mode (0 reduced, 2 full), the device's board
// model and the channel's standard (2 = 576 lines, else 480). False for any other capture mode
// (the sizes stay as they are).
bool CaptureSizeFor(int captureMode, uint8_t boardModel, int videoStandard, int &width, int &height);

}  // namespace vexohw
