/*
 * Implements the capture buffers and the hand-over protocol between producer and consumers. The
 * producer fills a buffer and sets its ready marker to 1. TryTake then claims it for frame
 * completion. The encoder side and the preview side each release it once, and only after both have
 * released are the marker and the in-use flag cleared, so the producer may fill the buffer again.
 * Also holds a process-wide counter of refused pictures and the capture size table for each mode
 * and board model.
 */
#include "capture_buffers.h"

#include <algorithm>
#include <cstring>

#include "debug_log.h"
#include "deinterlace_filter.h"
#include "platform/aligned.h"
#include "platform/byte_order.h"

namespace vexohw {
namespace {

constexpr size_t kRecordFormatA = 3;  // byte 3 = 1
constexpr size_t kRecordFormatB = 4;  // byte 4 = 2
constexpr size_t kRecordWidth = 5;
constexpr size_t kRecordHeight = 9;

constexpr auto StoreLe32 = plat::PutLe32;

// A single count shared by every device and channel of the process.
std::atomic<uint64_t> refusedPictures{0};

}  // namespace

uint64_t NoteRefusedPicture(const char *what, int channel, size_t bytes, size_t room) {
  const uint64_t count = refusedPictures.fetch_add(1, std::memory_order_relaxed) + 1;
  // A power of two has only one bit set, so count & (count - 1) is zero exactly then: count 8 is
  // logged, count 6 is not.
  if ((count & (count - 1)) == 0)
    DebugLog("%s of channel %d refused: %zu bytes, the buffer holds %zu (%llu refused)\n", what, channel, bytes, room,
             static_cast<unsigned long long>(count));
  return count;
}

uint64_t RefusedPictures() { return refusedPictures.load(std::memory_order_relaxed); }

void AlignedArea::Allocate(size_t bytes) {
  // The old area is freed first. If the new allocation fails, data_ is null and size() reports 0
  // even though size_ holds the requested length.
  plat::AlignedFree(data_);
  data_ = static_cast<uint8_t *>(plat::AlignedAlloc(bytes));
  size_ = bytes;
}

AlignedArea::~AlignedArea() { plat::AlignedFree(data_); }

CDataBuffer::CDataBuffer(int slot, int channel, size_t requested, bool twoAreas, size_t secondRequested)
    : slot_(slot),
      channel_(channel),
      requested_(requested),
      twoAreas_(twoAreas),
      data_(requested + kBufferSlack),
      info_(kInfoBlockBytes) {
  // A second area is only allocated when the data area was.
  if (twoAreas && secondRequested > 0 && data_.get()) second_.Allocate(secondRequested + kBufferSlack);
  if (uint8_t *info = info_.get()) {
    std::memset(info, 0, kInfoBlockBytes);
    const int32_t s = slot;
    // The slot is copied as a native-order 32-bit int into the first four bytes of the zeroed info
    // block.
    std::memcpy(info, &s, sizeof s);
  }
}

CDataBuffer::~CDataBuffer() = default;

uint8_t CDataBuffer::ReadyMarker() const {
  uint8_t *marker = MarkerByte();
  if (!marker) return 1;
  // This acquire pairs with the release store in SetReadyMarker, so a reader that sees 1 also sees
  // the data written before it.
  return std::atomic_ref<uint8_t>(*marker).load(std::memory_order_acquire);
}

void CDataBuffer::SetReadyMarker(uint8_t value) {
  if (uint8_t *marker = MarkerByte()) std::atomic_ref<uint8_t>(*marker).store(value, std::memory_order_release);
}

bool CDataBuffer::TryTake() {
  plat::CsLock hold(lock_);
  // Checking and claiming under lock_ stops a concurrent caller from taking the same buffer
  // between the two steps.
  if (inUse.load() != 0 || !MarkerByte() || ReadyMarker() != 1) return false;
  inUse = 1;
  encoderReleased = 0;
  previewReleased = 0;
  return true;
}

void CDataBuffer::Release(int &side, int useStep) {
  plat::CsLock hold(lock_);
  side = 1;
  // One take released on both sides changes useCount by -1 + 1 = 0.
  useCount += useStep;
  // The flags are only cleared again by TryTake. So if one side releases twice, the buffer stays
  // in use until the other side releases as well.
  if (encoderReleased && previewReleased) {
    SetReadyMarker(0);
    inUse = 0;
  }
}

void CDataBuffer::ReleaseEncoderSide() { Release(encoderReleased, -1); }
void CDataBuffer::ReleasePreviewSide() { Release(previewReleased, +1); }

CVideoBuffer::CVideoBuffer(int slot, int channel, size_t dataBytes, size_t secondBytes)
    : CDataBuffer(slot, channel, std::max(dataBytes, kPictureRecordBytes), true, secondBytes) {
  if (uint8_t *record = PictureRecord()) {
    // A zeroed record starts the marker at 0 (free), and format bytes 3 and 4 read 0 until
    // SetPictureSize writes them.
    std::memset(record, 0, kPictureRecordBytes);
  }
}

void CVideoBuffer::SetPictureSize(int width, int height) {
  width_.store(width, std::memory_order_release);
  height_.store(height, std::memory_order_release);
  uint8_t *record = PictureRecord();
  if (!record) return;
  // Byte 0, the marker, is not touched, so a size written while a picture waits does not hand the
  // buffer over.
  std::atomic_ref<uint8_t>(record[kRecordFormatA]).store(1, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(record[kRecordFormatB]).store(2, std::memory_order_relaxed);
  // Width and height are stored little-endian whatever the host's byte order.
  StoreLe32(record + kRecordWidth, static_cast<uint32_t>(width));
  StoreLe32(record + kRecordHeight, static_cast<uint32_t>(height));
}

uint8_t CVideoBuffer::RecordByte(size_t offset) const {
  uint8_t *record = PictureRecord();
  // Without a record, or for an offset past its 21 bytes, the result is 0.
  if (!record || offset >= kPictureRecordBytes) return 0;
  return std::atomic_ref<uint8_t>(record[offset]).load(std::memory_order_relaxed);
}

void CVideoBuffer::SetCompletedSize(int width, int height) {
  completedWidth_.store(width, std::memory_order_release);
  completedHeight_.store(height, std::memory_order_release);
}

void CVideoBuffer::BlackenPicture(Area area, int width, int height) {
  // An area that was never allocated is left alone.
  if (uint8_t *pixels = area == Area::kData ? Data() : SecondArea()) FillBlackPicture(pixels, width, height);
}

CAudioBuffer::CAudioBuffer(int slot) : CDataBuffer(slot, 0, kAudioBufferBytes, false) {
  // The zeroed data also clears the last byte, the marker, so an audio buffer starts free.
  if (Data()) std::memset(Data(), 0, kAudioBufferBytes);
}

bool CaptureSizeFor(int captureMode, uint8_t boardModel, int videoStandard, int &width, int &height) {
  // Only standard 2 gives 576 lines: for example, mode 0 on model 5 gives 480 x 288 with standard
  // 2 and 480 x 240 with any other standard. Models 27 and 50 to 54 ignore the standard.
  const bool lines576 = videoStandard == 2;
  const int frame = lines576 ? 576 : 480;
  const int field = lines576 ? 288 : 240;
  switch (captureMode) {
    case 2:
      switch (boardModel) {
        case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 26: case 28: case 29: case 41:
        case 42: case 44: case 45: case 46:
          width = 704, height = frame;
          return true;
        case 5: case 11: case 17:
          width = 960, height = frame;
          return true;
        case 27: case 50: case 51: case 52: case 53: case 54:
          width = 1280, height = 720;
          return true;
        default:
          width = 640, height = frame;
          return true;
      }
    case 0:
      switch (boardModel) {
        case 0: case 1: case 3: case 26: case 44:
          width = 320, height = 240;
          return true;
        case 2: case 14: case 15: case 20: case 22: case 23: case 24: case 28: case 29: case 41: case 42:
        case 45: case 46:
          width = 352, height = field;
          return true;
        case 5: case 11: case 17:
          width = 480, height = field;
          return true;
        case 27: case 50: case 51: case 52: case 53: case 54:
          width = 640, height = 360;
          return true;
        default:
          width = 320, height = 40;
          return true;
      }
    default:
      return false;
  }
}

}  // namespace vexohw
