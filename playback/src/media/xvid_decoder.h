// CXvidDecoder: MPEG-4 Part 2 frames (the capture library's encoder output, or any simple-profile
// stream) to YUY2 pictures through xvidcore. The decoder learns the picture size from the
// stream's volume header; until it has decoded an I frame after its creation, every decode
// fails, so a player that joins a stream mid-way shows nothing until the next key frame.
//
// Pictures are YUY2: for each pair of pixels the bytes Y0, U, Y1, V; rows of width x 2 bytes, top
// row first, no padding.
//
// Threads: the decoder lock makes Decode, Reset and destruction of one decoder exclusive; a
// player calls its decoder from its own thread (the time search also from the host's thread).
// xvidcore's global set-up and the creation of instances are serialised library-wide.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "decoder.h"

namespace vexoplay {

class CXvidDecoder : public CVideoDecoder {
 public:
  static constexpr int kBytesPerPixel = 2;

  CXvidDecoder();  // then Reset
  ~CXvidDecoder() override;
  CXvidDecoder(const CXvidDecoder &) = delete;
  CXvidDecoder &operator=(const CXvidDecoder &) = delete;

  // Sets xvidcore up once per process (plain code when useProcessorFeatures is 0), then creates
  // an instance that learns its size from the stream. xvidcore's result (0 on success), or -1
  // when an instance exists already (it is kept).
  int Create(int useProcessorFeatures, int debugLevel);
  // Destroys the instance; xvidcore's result, 0 when there was none.
  int Destroy();
  // Destroy, then Create(1, 1), under the decoder lock.
  void Reset();

  // Decodes one frame's payload into picture: the bytes consumed, or -1 when nothing was shown
  // (no instance, a decode error, no I frame yet since Create, or a picture that would not fit
  // in the given buffer). A volume header announcing a picture of another size (another width or
  // height, even of the same area) sets width and height to its size; otherwise they keep what the
  // caller passed.
  int Decode(std::span<const uint8_t> payload, std::span<uint8_t> picture, int &width, int &height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasInstance() const { return handle_ != nullptr; }

 private:
  int CreateLocked(int useProcessorFeatures, int debugLevel);
  int DestroyLocked();

  std::mutex lock_;
  int keyFrameSeen_ = 0;
  int colourSpace_;
  int bytesPerPixel_ = kBytesPerPixel;
  int width_ = 0;
  int height_ = 0;
  void *handle_ = nullptr;
  int lastType_ = 0;  // the statistics type of the last decode call
  std::vector<uint8_t> padded_;  // the picture in padded rows, for widths xvidcore cannot write exactly
};

}  // namespace vexoplay
