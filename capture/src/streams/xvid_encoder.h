// Xvid_Encoder: one MPEG-4 Part 2 encoder of one stream of one channel, over xvidcore, with the
// capture library's rate-control choices and quality presets.
//
// Threads: created, configured, used and destroyed on the stream's encoder thread of the channel;
// the exports reach it only through RequestKeyFrame (a plain flag) and the size queries.
// Configuration and encoding each hold their own lock. The output area belongs to the encoder:
// the encoded bytes stay valid until the next Encode or Destroy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture_buffers.h"

namespace vexohw {

// What an encoder reads of a channel's settings when it is configured.
struct EncoderSettings {
  int bitrateMode = 0;         // 0 single-pass rate control; 1 or 2 no rate-control plugin
  int keyFrameInterval = 50;   // the channel's I/B/P pattern
};

// Bit rate in bit/s from a quality value: up to 12 gives 2 Mbit/s, up to 16 1 Mbit/s, 17 and 18
// 800 kbit/s, above that |32 - q| x 20 kbit/s.
int BitrateForQuality(int quality);

// Frame-flag and motion-flag presets (xvidcore flag words), by preset index 0..6.
inline constexpr int kFrameFlagPresets[] = {0, 0, 0x2, 0x6, 0x6, 0xE, 0x8E};
inline constexpr int kMotionFlagPresets[] = {0, 0x1, 0x11, 0x53, 0x3053, 0x3053, 0x3C53};

// Frame kinds Encode reports (the encoder's own numbering).
inline constexpr int kEncodedIntra = 1;
inline constexpr int kEncodedPredicted = 2;
inline constexpr int kEncodedBidirectional = 3;
inline constexpr int kEncodedSprite = 4;

class Xvid_Encoder {
 public:
  Xvid_Encoder();
  virtual ~Xvid_Encoder();  // Destroy()
  Xvid_Encoder(const Xvid_Encoder &) = delete;
  Xvid_Encoder &operator=(const Xvid_Encoder &) = delete;

  // The settings read at the next Configure (a copy is kept); none: the construction values.
  void SetSettings(const EncoderSettings &settings);
  // The second value of each quality pair (the first pair's is the quality the bit rate follows).
  void SetQuality(int quality);

  // Creates the xvidcore encoder for width x height at fps frames per second, only when none
  // exists. False when the output area or the encoder cannot be had (every Encode then gives 0).
  bool Configure(int width, int height, double fps);
  // Encodes one YUY2 picture of the configured size (width x height x 2 readable bytes, stride
  // 2 x width; null: no input) into the
  // output area after the 28-byte header gap. The encoded length (0: nothing, or no encoder), and
  // the encoder's frame kind (1 intra, 2 predicted, 3 bidirectional, 4 sprite) in frameKind.
  int Encode(const uint8_t *picture, int &frameKind);
  // Releases the encoder and the output area.
  void Destroy();

  // The next Encode makes an intra frame. Any thread.
  void RequestKeyFrame() { keyFrameRequest_ = 1; }

  bool Exists() const;
  int Width() const { return width_.load(); }
  int Height() const { return height_.load(); }
  double FrameRate() const { return fps_; }
  // The output area: 28 bytes of header room, then the encoded bytes (null when none).
  uint8_t *OutputArea() const { return output_ ? output_->get() : nullptr; }
  size_t OutputCapacity() const { return output_ ? output_->size() : 0; }
  int MacroblockCount() const { return ((Height() + 15) / 16) * ((Width() + 15) / 16); }

  // The configured rate control (after Configure).
  int Bitrate() const { return bitrate_; }
  bool RateControlOn() const { return rateControl_ != 0; }
  int KeyFrameInterval() const { return keyFrameInterval_; }
  int FrameIncrement() const { return fincr_; }
  int FrameBase() const { return fbase_; }
  int FramesEncoded() const { return frames_; }
  const std::string &PassLogName(int pass) const { return pass == 1 ? passLog1_ : passLog2_; }

 private:
  struct RateZone {
    int frame = 0;
    int mode = 2;  // weight
    int increment = 1000;
    int base = 100;
  };

  mutable std::mutex configLock_;
  mutable std::mutex encodeLock_;

  bool hasSettings_ = false;
  EncoderSettings settings_;
  void *handle_ = nullptr;
  std::unique_ptr<AlignedArea> output_;
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  double fps_ = 12.0;
  size_t inputBytes_ = 0;

  int bitrate_ = 7'000'000;
  int rateControl_ = 1;
  int reactionDelayFactor_ = 16;
  int averagingPeriod_ = 100;
  int buffer_ = 10;
  int keyFrameInterval_ = 50;
  int frameDropRatio_ = 0;
  int extraStats_ = 0;
  int frameFlagPreset_ = 2;
  int motionPreset_ = 2;
  int qualityPairs_[3][2] = {{3, 11}, {3, 11}, {3, 11}};
  RateZone zone_;
  int fincr_ = 0;
  int fbase_ = 0;
  // Names of the two-pass log files. Prepared for the bit-rate modes 1 and 2; no two-pass plugin
  // is attached, so nothing ever opens them.
  std::string passLog1_, passLog2_;
  const std::string *selectedPassLog_ = nullptr;

  std::atomic<int> keyFrameRequest_{0};
  int frames_ = 0;
};

}  // namespace vexohw
