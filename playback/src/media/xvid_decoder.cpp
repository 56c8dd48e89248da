#include "xvid_decoder.h"

#include <xvid.h>

#include <cstddef>
#include <cstring>

namespace vexoplay {
namespace {

// Serialises xvidcore's global set-up and the creation of instances across all players.
std::mutex g_xvidInitLock;
bool g_xvidReady = false;

// xvidcore's optimised colour converters write each row in whole groups of 16 pixels: at a stride
// of a narrower width (a picture less than 16 pixels wide) they write past the picture's end.
constexpr int kRowGroup = 16;
int RoundUpToRowGroup(int value) { return (value + kRowGroup - 1) / kRowGroup * kRowGroup; }

}  // namespace

CXvidDecoder::CXvidDecoder() : colourSpace_(XVID_CSP_YUY2) { Reset(); }

CXvidDecoder::~CXvidDecoder() {
  std::lock_guard<std::mutex> hold(lock_);
  DestroyLocked();
}

int CXvidDecoder::Create(int useProcessorFeatures, int debugLevel) {
  std::lock_guard<std::mutex> hold(lock_);
  return CreateLocked(useProcessorFeatures, debugLevel);
}

int CXvidDecoder::CreateLocked(int useProcessorFeatures, int debugLevel) {
  std::lock_guard<std::mutex> init(g_xvidInitLock);
  if (handle_) return -1;
  if (!g_xvidReady) {
    xvid_gbl_init_t setup{};
    setup.version = XVID_VERSION;
    setup.cpu_flags = useProcessorFeatures ? 0 : XVID_CPU_FORCE;
    setup.debug = debugLevel;
    const int result = xvid_global(nullptr, XVID_GBL_INIT, &setup, nullptr);
    if (result < 0) return result;
    g_xvidReady = true;
  }
  xvid_dec_create_t create{};
  create.version = XVID_VERSION;
  create.width = 0;  // learnt from the stream's volume header
  create.height = 0;
  const int result = xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
  if (result >= 0) handle_ = create.handle;
  keyFrameSeen_ = 0;
  return result;
}

int CXvidDecoder::Destroy() {
  std::lock_guard<std::mutex> hold(lock_);
  return DestroyLocked();
}

int CXvidDecoder::DestroyLocked() {
  if (!handle_) return 0;
  const int result = xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr);
  handle_ = nullptr;
  return result;
}

void CXvidDecoder::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  DestroyLocked();
  CreateLocked(1, 1);
}

int CXvidDecoder::Decode(std::span<const uint8_t> payload, std::span<uint8_t> picture, int &width, int &height) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!handle_) return -1;
  const uint8_t *data = payload.data();
  int length = static_cast<int>(std::min<size_t>(payload.size(), INT32_MAX));
  int result = 0;
  bool unshown = false;  // a picture was decoded that the caller's buffer could not take
  while (length > 0) {
    // The picture goes out only when the buffer holds a whole one of the size known now; without
    // that the frame is still decoded, so the stream's state stays right for the next frames.
    const size_t needed = static_cast<size_t>(width_) * static_cast<size_t>(height_) * static_cast<size_t>(bytesPerPixel_);
    const bool fits = width_ > 0 && height_ > 0 && needed <= picture.size();
    // A width that is not a whole number of row groups is decoded into rows padded to one, then
    // copied out row by row.
    const int rowBytes = width_ * bytesPerPixel_;
    const int paddedRowBytes = RoundUpToRowGroup(width_) * bytesPerPixel_;
    const bool padded = fits && paddedRowBytes != rowBytes;
    if (padded) padded_.resize(static_cast<size_t>(paddedRowBytes) * static_cast<size_t>(RoundUpToRowGroup(height_)));
    xvid_dec_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.general = 0;
    frame.bitstream = const_cast<uint8_t *>(data);
    frame.length = length;
    frame.output.csp = fits ? colourSpace_ : XVID_CSP_NULL;
    frame.output.plane[0] = !fits ? nullptr : padded ? padded_.data() : picture.data();
    frame.output.stride[0] = !fits ? 0 : padded ? paddedRowBytes : rowBytes;
    xvid_dec_stats_t stats{};
    stats.version = XVID_VERSION;
    const int used = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
    lastType_ = stats.type;
    if (used > length) {
      keyFrameSeen_ = 0;
      return -1;
    }
    if (used < 0) return -1;  // a decode error drops the rest of the frame
    if (padded && stats.type > 0) {
      for (int row = 0; row < height_; ++row)
        std::memcpy(picture.data() + static_cast<size_t>(row) * rowBytes,
                    padded_.data() + static_cast<size_t>(row) * paddedRowBytes, static_cast<size_t>(rowBytes));
    }
    // A new shape of the same area is a new size too: the rows are written at the stride of the
    // width, so keeping the old width would write a taller picture past the buffer's end.
    if (stats.type == XVID_TYPE_VOL && (stats.data.vol.width != width_ || stats.data.vol.height != height_)) {
      width_ = stats.data.vol.width;
      height_ = stats.data.vol.height;
      width = width_;
      height = height_;
    }
    if (stats.type > 0 && !fits) unshown = true;
    if (used > 0) {
      data += used;
      length -= used;
      result += used;
    }
    if (stats.type >= 0) break;
    if (used == 0) break;  // a volume header that consumed nothing would loop for ever
  }
  if (!keyFrameSeen_) {
    if (lastType_ == XVID_TYPE_IVOP)
      keyFrameSeen_ = 1;
    else
      result = -1;
  }
  return unshown ? -1 : result;
}

}  // namespace vexoplay
